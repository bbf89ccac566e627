#!/usr/bin/env bash
# Installs what is missing, builds Songloft and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

program=build/default/app/songloft
if [ ! -x "$program" ]; then
  echo "Built the libraries and tools; the program itself is not built yet."
  exit 0
fi
exec "$program"
