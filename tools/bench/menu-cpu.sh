#!/usr/bin/env bash
# What the menus cost the machine while a player looks at them: starts the
# game (Start) on a private X server and measures, over 20 s, the processor
# time of the game's process (all its threads) and of the browser's
# processes (its whole process group), in cores (1.0 = one core busy all
# the time), with the share of the game's threads that read and decode the
# pages' pictures (named web-*), in two states:
#   menu   the main menu, idle, once its entry has played
#   match  a running match (Level1, chosen from the menus with the keys),
#          the HUD shown, once the countdown is over
# The load average is printed with each figure: on a busy machine the
# figures are only comparable with others taken at the same load.
# Usage: tools/bench/menu-cpu.sh [BUILD_FOLDER] [SIZE] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
size=${2:-1366x768}
seconds=${3:-20}
. "$root/tools/virtual-screen.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/game" "$work/game"

run() {
  local err="$work/stderr.txt"
  (
    cd "$work/game"
    VANTOREL_TRACE=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
      exec "$build/bin/Start" 2>"$err" >/dev/null
  ) &
  local game=$!
  trace() { awk -v k="$1" -v d="$2" '$1 == "trace" && $3 == k && substr($0, index($0, $3) + length($3) + 1) == d { f = 1 } END { exit !f }' "$err"; }
  wait_for() {
    for _ in $(seq 1 1200); do
      trace "$1" "$2" && return 0
      kill -0 "$game" 2>/dev/null || return 1
      sleep 0.1
    done
    return 1
  }
  # Processor time in clock ticks of the game's process (its threads
  # included) and of every process in the browser's group.
  sample() {
    awk -v game="$1" -v group="$2" '
      FNR == 1 {
        n = split(FILENAME, part, "/"); pid = part[3]
        sub(/^.*\) /, "")
        split($0, f, " ")
        t = f[12] + f[13]
        if (pid == game) g += t
        if (f[3] == group) b += t
      }
      END { printf "%d %d\n", g, b }' /proc/[0-9]*/stat 2>/dev/null
  }
  # The game's threads that read and decode the pages' pictures.
  web_threads() {
    local total=0 t comm
    for t in /proc/"$1"/task/*; do
      comm=$(cat "$t/comm" 2>/dev/null || true)
      case "$comm" in web-*) total=$((total + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$t/stat"))) ;; esac
    done
    echo "$total"
  }
  measure() {
    local what=$1 browser
    browser=$(awk '$1 == "trace" && $3 == "browser" { print $4; exit }' "$err")
    local hz
    hz=$(getconf CLK_TCK)
    read -r g0 b0 < <(sample "$game" "${browser:-0}")
    w0=$(web_threads "$game")
    sleep "$seconds"
    read -r g1 b1 < <(sample "$game" "${browser:-0}")
    w1=$(web_threads "$game")
    awk -v what="$what" -v g=$((g1 - g0)) -v w=$((w1 - w0)) -v b=$((b1 - b0)) -v hz="$hz" -v s="$seconds" \
      -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
      'BEGIN { printf "%-6s game %.2f cores (its picture threads %.2f), browser %.2f cores (over %d s; load average %s)\n", what, g / hz / s, w / hz / s, b / hz / s, s, load }'
  }
  key() { DISPLAY=$DISPLAY xdotool keydown "$1"; sleep 0.4; DISPLAY=$DISPLAY xdotool keyup "$1"; }

  wait_for picture MainMenu || { echo "the main menu never showed"; tail "$err"; kill -9 $game; return 1; }
  sleep 3  # the menu's entry animation
  measure menu
  key Return
  wait_for picture LevelSelectMainMenu || { echo "the arena list never showed"; kill -9 $game; return 1; }
  sleep 1
  key space
  wait_for picture HUD || { echo "the HUD never showed"; kill -9 $game; return 1; }
  sleep 6  # the countdown
  measure match
  kill -TERM "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
}

on_virtual_screen "${size}x24" run
