#!/usr/bin/env bash
# Loads the eleven menu pages in the browser and checks what the engine
# relies on (vtool pages-check): the navigation functions, the HUD's
# functions, no script error, nothing from the network.
# Usage: tools/checks/pages.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: pages.sh BUILD_FOLDER}
build=$(cd "$build" && pwd)
cd game
exec "$build/bin/vtool" pages-check
