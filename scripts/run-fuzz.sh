#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a fixed time each, under
# AddressSanitizer and UndefinedBehaviorSanitizer, and fails on any finding.
#   scripts/run-fuzz.sh [build folder, default build/fuzz] [seconds per target, default 20]
# Seeds come from tests/fuzz/corpus/<name>/ (committed); what the fuzzer finds
# on the way, and any crashing input, stays under <build>/fuzz-runs/<name>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/fuzz}
seconds=${2:-20}
[[ $build = /* ]] || build="$root/$build"

shopt -s nullglob
targets=("$build"/tests/fuzz/*_fuzzer)
if ((${#targets[@]} == 0)); then
  echo "run-fuzz: no fuzz targets in $build/tests/fuzz (build the \"fuzz\" preset first)" >&2
  exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzzer)
  work="$build/fuzz-runs/$name"
  mkdir -p "$work/corpus"
  # A fixed random start keeps a short run in CI repeatable; FUZZ_RANDOM_START=0
  # lets libFuzzer choose one.
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -seed="${FUZZ_RANDOM_START:-1}" -artifact_prefix="$work/")
  [[ -f $root/tests/fuzz/$name.dict ]] && options+=(-dict="$root/tests/fuzz/$name.dict")
  corpora=("$work/corpus")
  [[ -d $root/tests/fuzz/corpus/$name ]] && corpora+=("$root/tests/fuzz/corpus/$name")
  echo "run-fuzz: $name for ${seconds}s"
  if "$target" "${options[@]}" "${corpora[@]}" >"$work/log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE' "$work/log" |
      sed "s/^/  $name: /" || true
  else
    echo "run-fuzz: $name FAILED; the log follows, crashing inputs are in $work/" >&2
    tail -n 60 "$work/log" >&2
    failed+=("$name")
  fi
done

if ((${#failed[@]})); then
  echo "run-fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "run-fuzz: ${#targets[@]} target(s), no findings"
