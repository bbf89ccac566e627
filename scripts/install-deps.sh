#!/usr/bin/env bash
# Installs the Debian 12 packages Songloft needs to build, test and run,
# asking apt only for what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev libxcb1-dev xvfb xauth fonts-dejavu-core fonts-urw-base35
  libsqlite3-dev nlohmann-json3-dev poppler-utils
  clang libclang-rt-14-dev
  dpkg-dev librsvg2-bin desktop-file-utils
  qt6-charts-dev
  libqt6opengl6-dev
  xdotool openbox x11-utils imagemagick
)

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
