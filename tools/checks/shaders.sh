#!/usr/bin/env bash
# Compiles every HLSL file of the run folder through the renderer's path
# (shadercheck). Nothing to check while game/shaders/ is empty or missing.
# Usage: tools/checks/shaders.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: shaders.sh BUILD_FOLDER}
shopt -s nullglob
files=(game/shaders/*.hlsl)
if [ ${#files[@]} -eq 0 ]; then
  echo "shaders.sh: no shaders in game/shaders/"
  exit 0
fi
export LIBGL_ALWAYS_SOFTWARE=1
exec "$build/bin/shadercheck" game/shaders
