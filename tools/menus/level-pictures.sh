#!/usr/bin/env bash
# Remakes the arena pictures of the menus' arena lists from the real levels:
# each level drawn by the graphics system (vtool view) as player 1 sees it
# at the start, looking towards the ball. Run it again whenever a level
# changes, and commit the pictures.
# Usage: tools/menus/level-pictures.sh [BUILD_FOLDER]   (default build-test)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
cd "$root"
out=UserInterface/MorvaneUI/GameMenus/images/levels
cd game
mkdir -p "$out"
export LIBGL_ALWAYS_SOFTWARE=1
# The game's four views at twice the size, and player 1's quarter of them
# (the editor's one view looks at the level from outside).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for n in 1 2 3 4 5 6; do
  "$build/bin/vtool" view "Level$n" --frames 20 --size 1920x1080 --shot "$tmp/Level$n.png"
  convert "$tmp/Level$n.png" -crop 960x540+0+0 +repage "$out/Level$n.png"
done
