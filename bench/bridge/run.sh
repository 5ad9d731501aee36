#!/usr/bin/env bash
# The bridge benchmarks:
#   1. decode_bench: write_file's argument decoding alone (processor time and
#      memory held), next to a general JSON parser's value tree;
#   2. body_bench: the host's peak memory reading one call's body of 200 MB
#      (write_file of a document of about 50 MB), under /usr/bin/time -v;
#   3. bridge.bench.ts: read_file and write_file of 1, 10 and 50 MB through the
#      real bridge of the real program under Xvfb, next to a raw-body POST of
#      the same bytes and cp of the same file.
# Usage: bench/bridge/run.sh [host build folder, default build/default]
# Needs the host built (make host). VELLORIA_BENCH_SIZES="1,10" picks sizes,
# VELLORIA_BENCH_BODY_MB the body's size.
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

# The reader as built into the host, linked from its libraries.
c++ -O2 -std=c++17 -I"$root/src" "$root/bench/bridge/body_bench.cpp" \
  -Wl,--start-group "$build/src/libvelloria_gtk.a" "$build/src/libvelloria_shell.a" -Wl,--end-group \
  $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0 gio-unix-2.0 libbrotlienc libbrotlidec) \
  -o "$out/body_bench"
for kind in "" --unseekable "--unseekable --told"; do
  /usr/bin/time -v "$out/body_bench" $kind "${VELLORIA_BENCH_BODY_MB:-200}" 2>"$out/body_bench.time"
  grep -E "Maximum resident set size" "$out/body_bench.time"
done

cd "$root"
VELLORIA_BUILD="$build" npx vitest run --config bench/bridge/vitest.config.ts
