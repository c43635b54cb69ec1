#!/usr/bin/env bash
# Installs what is needed, builds the program and runs the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DTESSARO_TESTS=OFF -DTESSARO_BENCH=OFF
cmake --build build -j "$(nproc)" --target tessaro
exec ./build/tessaro "$@"
