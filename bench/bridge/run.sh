#!/usr/bin/env bash
# The bridge benchmarks:
#   1. decode_bench: write_file's argument decoding alone (processor time and
#      memory held), next to a general JSON parser's value tree;
#   2. bridge.bench.ts: read_file and write_file of 1, 10 and 50 MB through the
#      real bridge of the real program under Xvfb, next to a raw-body POST of
#      the same bytes and cp of the same file.
# Usage: bench/bridge/run.sh [host build folder, default build/default]
# Needs the test host (make host). VELLORIA_BENCH_SIZES="1,10" picks sizes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/default}
[[ $build = /* ]] || build="$root/$build"
out="$root/build/bench"
mkdir -p "$out"

c++ -O2 -std=c++17 -I"$root/src" "$root/bench/bridge/decode_bench.cpp" \
  "$root/src/shell/args.cpp" "$root/src/shell/json_reader.cpp" "$root/src/files/file_io.cpp" \
  -o "$out/decode_bench"
sizes=${VELLORIA_BENCH_SIZES:-1,10,50}
"$out/decode_bench" ${sizes//,/ }

cd "$root"
VELLORIA_BUILD="$build" npx vitest run --config bench/bridge/vitest.config.ts
