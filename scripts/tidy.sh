#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the engine (storage/),
# headers included, from the default build's compile commands; any finding
# fails. Usage: scripts/tidy.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/default}"
if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset default >/dev/null
fi
run-clang-tidy -quiet -j "${JOBS:-$(nproc)}" -p "$build" "$PWD/storage/.*\.cpp$"
