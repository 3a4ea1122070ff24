#!/usr/bin/env bash
# Installs what is needed, builds Vantorel and starts the game from game/.
# Pass --editor to start the editor build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF -DVANTOREL_BENCHMARKS=OFF
cmake --build build
exe=Start
if [ "${1:-}" = "--editor" ]; then exe=StartEditor; fi
cd game
exec ../build/bin/$exe
