#!/usr/bin/env bash
# The host's folders point one way: app/ puts the features together, each
# feature builds on shell/ and on the few features named below, and shell/
# knows no feature. Run by `make lint`.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each feature and the features it may include (what it reads or is read by).
declare -A may_use=(
  [files]=''
  [fonts]=''
  [arrivals]='files'
  [recovery]='files'
  [pdf]='files recovery'
  [signatures]='files'
  [regional]=''
)

# Every `#include "folder/..."` of the given folder whose first path part is
# one of `names` (tracked and new files alike).
includes_of() {
  local folder=$1 names=$2
  [ -n "$names" ] || return 0
  git grep --untracked -nE "^#include \"(${names// /|})/" -- "$folder" || true
}

features=${!may_use[*]}
found=$(includes_of src/shell "$features app")$'\n'
for feature in $features; do
  others=app
  for other in $features; do
    [ "$other" = "$feature" ] && continue
    [[ " ${may_use[$feature]} " == *" $other "* ]] && continue
    others+=" $other"
  done
  found+=$(includes_of "src/$feature" "$others")$'\n'
done

found=$(printf '%s' "$found" | sed '/^$/d')
if [ -n "$found" ]; then
  printf '%s\n' "$found"
  echo "check-layers: an include points the wrong way (shell/ into a feature or app/," \
    "a feature into app/, or into a feature it does not build on: see may_use in" \
    "scripts/check-layers.sh)" >&2
  exit 1
fi
