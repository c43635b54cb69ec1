#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tessaro needs.
# Idempotent and non-interactive; safe to run on every build.
set -euo pipefail

PACKAGES=(
  # build
  build-essential g++ clang cmake ninja-build pkg-config ccache
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the include check; the WebSocket tests' peer
  python3 python3-websockets
  # libraries
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libfreetype-dev
  libpcre3-dev libjson-c-dev libzip-dev libbox2d-dev
  libvorbisidec-dev libogg-dev libsdl2-dev libcurl4-openssl-dev libmpg123-dev
  # fixtures and headless GL
  vorbis-tools fonts-dejavu-core libegl-mesa0 libgl1-mesa-dri libgl-dev libegl-dev
  # sanitizer runtimes for the clang fuzz builds
  libclang-rt-14-dev
  xvfb openbox xdotool imagemagick x11-utils x11-xserver-utils  # acceptance tests (tests/acceptance/)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo -E); fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
