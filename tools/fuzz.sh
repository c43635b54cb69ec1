#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz/, the whole engine
# instrumented for coverage, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs one target for a number of seconds:
#   tools/fuzz.sh fuzz_scpt 60        (or: tools/fuzz.sh scpt 60)
# The target starts from fuzz/corpus/<target>/; the inputs it finds go to
# build-fuzz/corpus/<target>/, and an input that fails is written to
# build-fuzz/artifacts/. Copy such an input into fuzz/corpus/<target>/ once the
# fault is mended: the ordinary test run replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: tools/fuzz.sh TARGET [SECONDS]" >&2
  echo "targets: $(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')" >&2
  exit 2
fi
target="fuzz_${1#fuzz_}"
seconds="${2:-60}"
if [ ! -f "fuzz/$target.cpp" ]; then
  echo "fuzz.sh: no target $target; targets: $(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')" >&2
  exit 2
fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "fuzz.sh: SECONDS must be a whole number, not $seconds" >&2
  exit 2
fi

bash tools/setup.sh
jobs="${JOBS:-$(nproc)}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSARO_FUZZ=ON -DTESSARO_TESTS=OFF -DTESSARO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target "$target"

work="build-fuzz/corpus/$target"
mkdir -p "$work" build-fuzz/artifacts
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "build-fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="build-fuzz/artifacts/$target-" "$work" "fuzz/corpus/$target"
