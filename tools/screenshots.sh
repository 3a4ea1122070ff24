#!/usr/bin/env bash
# Remakes the README's pictures of the game (docs/images/): the main menu,
# the arena list, a match with the HUD over the four views, the pause menu
# and the winner banner. Start runs on a private 1920x1080 X server in a
# scratch copy of game/, with a pad recording composed from
# tools/screenshots/match.pads that '7' (pressed with xdotool) replays; the
# pictures are taken when the game's trace says each stage is on screen,
# then scaled to 1280 pixels wide in 256 colours. The captures are made by
# tools/screenshots/grab.c, built on the way. Commit the pictures after a run.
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
  . "$root/tools/virtual-screen.sh"
  status=0
  on_virtual_screen 1920x1080x24 env VANTOREL_SCREENSHOTS_DISPLAY=1 "$0" "$build" || status=$?
  exit "$status"
fi

cc -O2 -o "$work/grab" "$root/tools/screenshots/grab.c" -lX11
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

# Writes the capture $2 as docs/images/$1.png, 1280 pixels wide, in 256
# colours to keep the repository small.
keep() {
  convert "$2" -resize 1280x -strip -dither FloydSteinberg -colors 256 "PNG8:$out/$1.png"
  echo "screenshots: $out/$1.png"
}
# Captures the screen once into docs/images/NAME.png. A capture is what the
# game last put on screen: the X server draws each presented frame whole.
# A capture that is black all over stops the script (it would be a fault
# of the frame, to be mended, not hidden).
shoot() {
  "$work/grab" "$work/$1.ppm"
  local light
  light=$(convert "$work/$1.ppm" -colorspace Gray -format "%[fx:int(mean*10000)]" info:)
  if [ "$light" -lt 100 ]; then
    echo "screenshots: the $1 capture is black" >&2
    exit 1
  fi
  keep "$1" "$work/$1.ppm"
}

# Milliseconds since Start was launched, the clock of its trace.
launched=$(date +%s%N)
elapsed_ms() { echo $((($(date +%s%N) - launched) / 1000000)); }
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
# The page fades in.
sleep 2.5
shoot pause-menu
# The winner's banner shows for the 2.5 s of game time before the main
# menu comes back, often only a few frames on a software renderer: from
# pad 0's D-pad up (just before the clock is ended) until the main menu's
# picture is drawn again the screen is captured over and over, and the
# last capture made between the banner's fade-in and the way back is kept.
wait_for "call OnTickUp" 120
until [ "$(grep -cE '^trace [0-9]+ call OnTickUp$' "$trace")" -ge 2 ]; do
  kill -0 "$game_pid" 2>/dev/null || { echo "screenshots: the game ended early" >&2; exit 1; }
  sleep 0.1
done
n=0
while [ "$(grep -cE '^trace [0-9]+ picture MainMenu$' "$trace")" -lt 2 ] && [ $n -lt 300 ]; do
  begin=$(elapsed_ms)
  "$work/grab" "$work/winner-$n.ppm"
  echo "$n $begin $(elapsed_ms)" >>"$work/captures.txt"
  n=$((n + 1))
done
shown=$(grep -m1 -oE '^trace [0-9]+ call displayWinner' "$trace" | cut -d' ' -f2)
gone=$(grep -m1 -oE '^trace [0-9]+ call goMainMenu' "$trace" | cut -d' ' -f2)
[ -n "$shown" ] && [ -n "$gone" ] || { echo "screenshots: no winner in the trace" >&2; exit 1; }
best=$(awk -v shown="$shown" -v gone="$gone" '$2 >= shown + 400 && $3 <= gone + 300 { best = $1 } END { print best }' "$work/captures.txt")
[ -n "$best" ] || best=$(awk -v shown="$shown" '$2 >= shown { print $1; exit }' "$work/captures.txt")
[ -n "$best" ] || { echo "screenshots: no capture while the winner was shown" >&2; exit 1; }
keep winner "$work/winner-$best.ppm"
xdotool key alt+F4
wait "$game_pid" 2>/dev/null || true
game_pid=
