#!/usr/bin/env bash
# Installs what is missing, checks the sources' layout, builds Songloft and
# runs every test: the optimised build first, clang-tidy over the engine, a
# short run of each fuzzer, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all
export QT_QPA_PLATFORM=offscreen

# The sources as the project's .clang-format lays them out.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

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
