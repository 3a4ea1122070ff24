#!/usr/bin/env bash
# A header under a folder's internal/ belongs to that folder: only files of
# the folder (and its subfolders) and test programs (tests/**/*.cpp) may
# include it. Everything else reaches the folder through its other headers.
# Usage: tools/checks/internal.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
while IFS=: read -r file line text; do
  header=${text#*\"}
  header=${header%%\"*}
  owner=src/${header%%/internal/*}/
  case $file in
    "$owner"*| tests/*.cpp) continue ;;
  esac
  echo "$file:$line: includes $header, internal to ${owner%/}" >&2
  status=1
done < <(grep -rnE '^\s*#\s*include\s*"[^"]*/internal/[^"]*"' src tests tools || true)
exit $status
