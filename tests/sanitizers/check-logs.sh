#!/usr/bin/env bash
# Fails when the sanitizers reported anything into the log folder given, and
# prints those reports. The libraries' own leaks are suppressed in lsan.supp.
set -euo pipefail
dir=${1:?usage: check-logs.sh LOG_DIR}
shopt -s nullglob
bad=0
for f in "$dir"/*; do
  if grep -q "ERROR: \|runtime error" "$f"; then
    echo "=== $f"
    cat "$f"
    bad=$((bad + 1))
  fi
done
if ((bad)); then
  echo "sanitizers: $bad report(s)" >&2
  exit 1
fi
echo "sanitizers: no report"
