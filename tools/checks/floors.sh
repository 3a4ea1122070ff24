#!/usr/bin/env bash
# The README's Floors table is the map of what the folders of src/ include:
# every folder is on it, a folder includes only folders on lower floors, and
# where a row names what a folder includes, that is exactly the set of
# folders its files include ("nothing of ours" is none; "everything below"
# names no set). tools/ stands on the floor of main.
# Usage: tools/checks/floors.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."

declare -A floor listed
# One line a folder of the table: FOLDER FLOOR INCLUDES, where INCLUDES is
# "*" for everything below, "-" for nothing, or the folders joined by commas.
rows=$(awk '
  /^### / { inside = ($0 == "### Floors") ; next }
  !inside || !/^\| *[0-9]+ *\|/ { next }
  {
    split($0, cell, "|")
    n = cell[2]; gsub(/ /, "", n)
    folders = cell[3]; includes = cell[4]
    gsub(/\([^)]*\)/, "", includes)
    count = 0
    while (match(folders, /`[^`]+`/)) {
      name = substr(folders, RSTART + 1, RLENGTH - 2); sub(/\/$/, "", name)
      names[++count] = name
      folders = substr(folders, RSTART + RLENGTH)
    }
    for (i = 1; i <= count; ++i) {
      set = includes
      # "menus: a, b; editor: c" names each folder its own set.
      parts = split(includes, part, ";")
      if (parts > 1 || includes ~ /:/)
        for (p = 1; p <= parts; ++p)
          if (part[p] ~ "^ *" names[i] " *:") { set = part[p]; sub(/^[^:]*:/, "", set) }
      gsub(/^ +| +$/, "", set)
      if (set ~ /everything below/) set = "*"
      else if (set ~ /nothing of ours/) set = "-"
      else { gsub(/ *, */, ",", set); gsub(/`/, "", set) }
      print names[i], n, set
    }
  }' README.md)
if [ -z "$rows" ]; then
  echo "floors.sh: no Floors table in README.md" >&2
  exit 1
fi
while read -r name n set; do
  floor[$name]=$n
  listed[$name]=$set
done <<< "$rows"

status=0
folders=$(cd src && ls -d */ | tr -d /)
for folder in $folders; do
  if [ -z "${floor[$folder]:-}" ]; then
    echo "floors.sh: src/$folder is not on the README's Floors table" >&2
    status=1
  fi
done

for folder in $folders tools; do
  [ -n "${floor[$folder]:-}" ] || continue
  dir=src/$folder
  [ "$folder" = tools ] && dir=tools
  included=()
  while read -r other; do
    [ -n "$other" ] && [ "$other" != "$folder" ] && [ -d "src/$other" ] && included+=("$other")
  done < <(grep -rhoE '^\s*#\s*include\s*"[^"/]+/' "$dir" | sed -E 's/.*"//; s|/$||' | sort -u)
  for other in "${included[@]}"; do
    if [ -z "${floor[$other]:-}" ] || [ "${floor[$other]}" -ge "${floor[$folder]}" ]; then
      where=$(grep -rlE "^\s*#\s*include\s*\"$other/" "$dir" | head -1)
      echo "floors.sh: $dir (floor ${floor[$folder]}) includes $other (floor ${floor[$other]:-none}), e.g. in $where" >&2
      status=1
    fi
  done
  want=${listed[$folder]}
  [ "$want" = "*" ] && continue
  [ "$want" = "-" ] && want=""
  have=$(printf '%s\n' "${included[@]}" | sed '/^$/d' | sort | paste -sd, -)
  want=$(tr , '\n' <<< "$want" | sed '/^$/d' | sort | paste -sd, -)
  if [ "$have" != "$want" ]; then
    echo "floors.sh: the README says $dir includes ${want:-nothing of ours}; it includes ${have:-nothing of ours}" >&2
    status=1
  fi
done
exit $status
