#!/usr/bin/env bash
# Installs what is missing for the program alone, builds the Songloft
# program (scripts/test.sh installs and builds the tests, benchmarks and
# tools) and starts it with the arguments given (such as --demo). The
# program needs a display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh program
# The same build folder as the tests; the preset turns them on again.
cmake --preset default -DSONGLOFT_BUILD_TESTS=OFF -DSONGLOFT_BUILD_BENCH=OFF >/dev/null
cmake --build --preset default -j "$(nproc)" --target songloft

exec build/default/app/songloft "$@"
