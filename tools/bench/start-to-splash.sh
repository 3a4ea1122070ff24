#!/usr/bin/env bash
# How long a player waits for the first picture: starts the game (Start)
# five times on a private 1920x1080 X server and reports, from the game's
# trace, the time from the start of the process to the moment the splash
# page's first picture reaches the frame's overlay (the next presented
# frame shows it). The first run also takes a screen capture then, to show
# that the splash is on screen.
# Usage: tools/bench/start-to-splash.sh [BUILD_FOLDER] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
cd "$root"
. tools/virtual-screen.sh
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r game "$work/game"

one_run() {
  local n=$1 err="$work/stderr-$1.txt"
  (
    cd "$work/game"
    VANTOREL_TRACE=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
      exec "$build/bin/Start" 2>"$err" >/dev/null
  ) &
  local pid=$!
  local ms=""
  for _ in $(seq 1 600); do
    ms=$(awk '$1 == "trace" && $3 == "picture" && $4 == "SplashScreens" { print $2; exit }' "$err" 2>/dev/null || true)
    [ -n "$ms" ] && break
    sleep 0.05
  done
  if [ "$n" = 1 ] && [ -n "$ms" ]; then
    sleep 0.1
    import -window root "$work/splash.png"
    convert "$work/splash.png" -colorspace Gray -format '%[fx:mean*255]' info: > "$work/mean.txt"
    cp "$work/splash.png" "${SPLASH_CAPTURE:-/tmp/start-to-splash.png}"
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "${ms:-none}"
}

results=()
for n in $(seq 1 "$runs"); do
  ms=$(on_virtual_screen 1920x1080x24 one_run "$n")
  echo "run $n: ${ms} ms"
  results+=("$ms")
done
mean=$(cat "$work/mean.txt" 2>/dev/null || echo 0)
echo "capture of run 1: ${SPLASH_CAPTURE:-/tmp/start-to-splash.png} (mean grey level ${mean})"
printf '%s\n' "${results[@]}" | grep -v none | sort -n | awk '{ v[NR] = $1 } END {
  if (NR == 0) { print "no run showed the splash"; exit 1 }
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "median start to splash: %d ms over %d runs (target 2000 ms)\n", m, NR }'
