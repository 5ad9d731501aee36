#!/usr/bin/env bash
# The repair benchmark: which documents pdf.js opens, which the host's qpdf
# step prepares, which pdf-lib then saves with every page, and whether the
# finished copy passes `qpdf --check` with its protection unchanged; over
# ../shared/corpus and generated cases. Usage: bench/repair/run.sh [corpus folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/bench/repair"
mkdir -p "$out"
c++ -O2 -std=c++17 -DPOINTERHOLDER_TRANSITION=4 -I"$root/src" "$root/bench/repair/pdf_tool.cpp" \
  "$root"/src/pdf/document.cpp "$root"/src/pdf/open.cpp "$root"/src/pdf/pages.cpp \
  -lqpdf -o "$out/pdf_tool"
cd "$root"
node bench/repair/repair.mjs "$out/pdf_tool" "${1:-$root/../shared/corpus}" "$out"
