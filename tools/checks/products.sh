#!/usr/bin/env bash
# The game's two programs hold none of the editor's test driver: its library
# (vt_editor_driver: the UI driver and the hosts it draws on) is linked by
# vtool and the tests only. Every global symbol the library defines must be
# missing from Start and StartEditor.
# Usage: tools/checks/products.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: products.sh BUILD_FOLDER}
driver=$(find "$build" -name libvt_editor_driver.a -print -quit)
if [ -z "$driver" ]; then
  echo "products.sh: libvt_editor_driver.a not found under $build" >&2
  exit 1
fi
defined=$(nm -C --defined-only "$driver" | awk '$2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
          sort -u)
if [ -z "$defined" ]; then
  echo "products.sh: no symbols in $driver" >&2
  exit 1
fi
status=0
for program in Start StartEditor; do
  held=$(nm -C --defined-only "$build/bin/$program" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
         sort -u | comm -12 - <(echo "$defined"))
  if [ -n "$held" ]; then
    echo "products.sh: $program holds the editor's test driver:" >&2
    echo "$held" | head -20 >&2
    status=1
  fi
done
exit $status
