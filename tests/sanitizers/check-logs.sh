#!/usr/bin/env bash
# Fails when the sanitizers wrote any report into the log folder given; prints
# each report. Leaks of the libraries we build on are suppressed in lsan.supp.
set -euo pipefail
dir=${1:?usage: check-logs.sh LOG_DIR}
shopt -s nullglob
reports=("$dir"/*)
if ((${#reports[@]} == 0)); then
  echo "sanitizers: no report"
  exit 0
fi
for f in "${reports[@]}"; do
  echo "=== $f"
  cat "$f"
done
echo "sanitizers: ${#reports[@]} report(s)" >&2
exit 1
