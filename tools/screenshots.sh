#!/usr/bin/env bash
# Remakes the README's pictures of the game (docs/images/): the main menu,
# the arena list, a match with the HUD over the four views, the pause menu
# and the winner banner. Start runs on a private 1920x1080 X server in a
# scratch copy of game/, with a pad recording composed from
# tools/screenshots/match.pads that '7' (pressed with xdotool) replays; the
# pictures are taken when the game's trace says each stage is on screen,
# then scaled to 1280 pixels wide. Commit the pictures after a run.
# Usage: tools/screenshots.sh [BUILD_FOLDER]   (default build-release; it
# needs Start and vtool built there)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
out="$root/docs/images"
work=$(mktemp -d)
game_pid=
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${VANTOREL_SCREENSHOTS_DISPLAY:-}" ]; then
  # Run again on a private X server of the pictures' size.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" env VANTOREL_SCREENSHOTS_DISPLAY=1 "$0" "$build"
fi

cp -r "$root/game" "$work/game"
mkdir -p "$work/game/content/Input" "$out"
"$build/bin/vtool" input-compose "$root/tools/screenshots/match.pads" "$work/game/content/Input/match.input" >/dev/null
trace="$work/trace.txt"

# Waits (at most $2 seconds) until the trace has a line matching $1.
wait_for() {
  local pattern=$1 limit=${2:-120} i
  for ((i = 0; i < limit * 10; ++i)); do
    if grep -qE "^trace [0-9]+ $pattern" "$trace"; then return 0; fi
    if ! kill -0 "$game_pid" 2>/dev/null; then
      echo "screenshots: the game ended early; its output:" >&2
      tail -n 20 "$trace" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "screenshots: no '$pattern' within $limit s" >&2
  exit 1
}

# Captures the screen into docs/images/NAME.png, 1280 pixels wide.
shoot() {
  import -window root "$work/$1-full.png"
  convert "$work/$1-full.png" -resize 1280x -strip -define png:compression-level=9 "$out/$1.png"
  echo "screenshots: $out/$1.png"
}

(
  cd "$work/game"
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy VANTOREL_TRACE=1 LIBGL_ALWAYS_SOFTWARE=1
  exec "$build/bin/Start" 2>"$trace" >/dev/null
) &
game_pid=$!
xdotool mousemove 960 540

wait_for "picture MainMenu"
sleep 1
shoot main-menu
# '7' held for a moment so that the game sees it go down and up.
xdotool keydown 7
sleep 0.5
xdotool keyup 7
wait_for "picture LevelSelectMainMenu"
sleep 1
shoot arena-list
wait_for "picture HUD"
# The recording's marker: pad 3's D-pad up after the first fight.
wait_for "call OnTickUp" 180
shoot match
wait_for "picture PauseMenu" 120
sleep 1
shoot pause-menu
wait_for "call displayWinner" 120
# The banner fades in; the page's pictures come a little behind the calls.
sleep 1.5
shoot winner
xdotool key alt+F4
wait "$game_pid" 2>/dev/null || true
game_pid=
