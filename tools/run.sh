#!/usr/bin/env bash
# Installs what building and running the game need (tools/setup.sh run: no
# test or fuzz tools), builds the program (in build-run/: the program alone,
# no tests, no benchmarks) and runs the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh run
cmake -S . -B build-run -G Ninja -DTESSARO_TESTS=OFF -DTESSARO_BENCH=OFF -DTESSARO_FUZZ=OFF \
  -DTESSARO_SANITIZE=OFF -DTESSARO_TSAN=OFF -DTESSARO_SHARED_ENGINE=OFF
cmake --build build-run -j "$(nproc)" --target tessaro
exec ./build-run/tessaro "$@"
