#!/usr/bin/env bash
# The font commands' benchmark: the first font_faces + font_face per script
# in a fresh process, and a repeated font_faces (median and worst of 200).
# Figures from a shared or loaded machine are indicative only.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/bench"
mkdir -p "$out"
c++ -O2 -std=c++17 -I"$root/src" "$root/bench/fonts/font_bench.cpp" \
  "$root"/src/fonts/*.cpp "$root/src/shell/args.cpp" \
  "$root/src/shell/json_reader.cpp" "$root/src/shell/call.cpp" \
  $(pkg-config --cflags --libs harfbuzz harfbuzz-subset fontconfig fribidi zlib) \
  -o "$out/font_bench"
"$out/font_bench"
