#!/usr/bin/env bash
# Installs the Debian packages Tessaro needs, for a purpose:
#   tools/setup.sh run   building and running the game (tools/run.sh)
#   tools/setup.sh       that, and everything the tests, benchmarks and fuzz
#                        builds need besides (tools/test.sh, tools/fuzz.sh)
# Idempotent and non-interactive; safe to run on every build.
set -euo pipefail

purpose="${1:-test}"

RUN_PACKAGES=(
  # build
  build-essential g++ cmake ninja-build pkg-config ccache
  # libraries
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libfreetype-dev
  libpcre3-dev libjson-c-dev libzip-dev libbox2d-dev
  libvorbisidec-dev libogg-dev libsdl2-dev libcurl4-openssl-dev libmpg123-dev
  libgl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  # the game's data file: its font, and its music compressed
  fonts-dejavu-core vorbis-tools
)

TEST_PACKAGES=(
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the include check; the WebSocket tests' peer; the acceptance driver
  python3 python3-websockets
  # the clang builds (fuzz targets, the second compiler) and their sanitizer runtimes
  clang libclang-rt-14-dev
  xvfb openbox xdotool imagemagick x11-utils x11-xserver-utils  # acceptance tests (tests/acceptance/)
)

case "$purpose" in
  run)  PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "setup: unknown purpose $purpose (run or test)" >&2; exit 2 ;;
esac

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
