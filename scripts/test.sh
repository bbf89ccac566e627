#!/usr/bin/env bash
# Installs what is missing, builds Songloft and runs every test: the
# optimised build first, a short run of each fuzzer, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
scripts/tidy.sh build/default

# Each fuzzer, built with clang, for a few seconds from its seeds (the seeds
# themselves are replayed by the tests; scripts/reliability.sh fuzz runs
# them for minutes). A finding fails the run.
FUZZ_SECONDS=10 JOBS="$jobs" scripts/reliability.sh fuzz

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" ctest --preset asan -j "$jobs"
