#!/usr/bin/env bash
# Installs what is missing, builds the Songloft program (only the program
# and what it needs; scripts/test.sh builds the tests, benchmarks and
# tools) and starts it with the arguments given (such as --demo). The
# program needs a display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target songloft

exec build/default/app/songloft "$@"
