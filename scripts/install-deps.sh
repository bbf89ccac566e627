#!/usr/bin/env bash
# Installs the Debian 12 packages Songloft needs, asking apt only for what
# is missing: "program" for building and running the program alone
# (scripts/run.sh), "all" (the default) for the tests, tools, benchmarks
# and the Debian package as well (scripts/test.sh).
set -euo pipefail

# Building and running the program.
program=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev libxcb1-dev
  nlohmann-json3-dev libtag1-dev
  fonts-dejavu-core fonts-urw-base35
)
# The tests, the benchmarks, the fuzzers, the package and its checks, and
# the checks of the code itself.
rest=(
  libgtest-dev libgmock-dev
  xvfb xauth xdotool openbox x11-utils imagemagick chromium tidy
  libsqlite3-dev poppler-utils
  sox libsox-fmt-mp3 ffmpeg
  clang libclang-rt-14-dev clang-tidy clang-format
  dpkg-dev librsvg2-bin desktop-file-utils appstream
)

case "${1:-all}" in
  program) packages=("${program[@]}") ;;
  all) packages=("${program[@]}" "${rest[@]}") ;;
  *)
    echo "usage: $0 [program|all]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
