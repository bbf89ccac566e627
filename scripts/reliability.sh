#!/usr/bin/env bash
# The reliability harnesses in their long form:
#  1. crash and power-loss cuts at every write and flush of a longer workload,
#     I/O errors at every read, write and flush of each operation, and four
#     writer and two reader programs on one shared file with 2,500 records a
#     writer, and two programs driven through their windows on one demo
#     catalogue for 200 rounds of each form (SONGLOFT_RELIABILITY_SCALE,
#     default 10);
#  2. every fuzz target under libFuzzer for FUZZ_SECONDS each (default 300),
#     starting from the committed seeds; inputs that crash land in
#     build/fuzz/work/artifact-*.
# Usage: scripts/reliability.sh [harnesses|fuzz|all]   (default all)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-all}"
jobs="${JOBS:-8}"
export SONGLOFT_RELIABILITY_SCALE="${SONGLOFT_RELIABILITY_SCALE:-10}"
fuzz_seconds="${FUZZ_SECONDS:-300}"

run_harnesses() {
  local build="$root/build/reliability-long"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSONGLOFT_BUILD_GUI=OFF -DSONGLOFT_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target reliability_tests reliability_programs_tests -j"$jobs"
  echo "== harnesses, scale $SONGLOFT_RELIABILITY_SCALE"
  "$build/tests/reliability/reliability_tests"
  "$build/tests/reliability/programs/reliability_programs_tests"
}

run_fuzzers() {
  local build="$root/build/fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSONGLOFT_FUZZ=ON -DSONGLOFT_BUILD_GUI=OFF -DSONGLOFT_BUILD_BENCH=OFF >/dev/null
  local targets=(pagefile picture text_driver environment)
  cmake --build "$build" -j"$jobs" $(printf -- '--target fuzz_%s ' "${targets[@]}")
  mkdir -p "$build/work"
  local failed=0
  for target in "${targets[@]}"; do
    local corpus="$build/work/$target"
    mkdir -p "$corpus"
    cp -n "$root/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
    echo "== fuzz_$target for ${fuzz_seconds}s"
    # Earlier findings move aside, so that what lands now is this run's.
    mkdir -p "$build/work/earlier"
    mv "$build/work/artifact-$target-"* "$build/work/earlier/" 2>/dev/null || true
    # Forked workers keep going after a finding and save every one.
    (cd "$build/work" && "$build/fuzz/fuzz_$target" -fork=2 -ignore_crashes=1 -ignore_timeouts=1 \
       -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/work/artifact-$target-" "$corpus" >"$target.log" 2>&1) || true
    if compgen -G "$build/work/artifact-$target-*" >/dev/null; then
      echo "fuzz_$target found faults:" "$build/work/artifact-$target-"*
      failed=1
    fi
    grep -E '^#[0-9]+:' "$build/work/$target.log" | tail -n 1 || true
  done
  return "$failed"
}

case "$what" in
  harnesses) run_harnesses ;;
  fuzz) run_fuzzers ;;
  all) run_harnesses && run_fuzzers ;;
  *) echo "usage: $0 [harnesses|fuzz|all]" >&2; exit 2 ;;
esac
