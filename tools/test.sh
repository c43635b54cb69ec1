#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the tests.
#   tools/test.sh            the include directions (tools/check_includes.sh), then the ordinary build in build/
#   tools/test.sh sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-san/
#   tools/test.sh threads    ThreadSanitizer build in build-tsan/: the collector's tests (thread, stress)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

mode="${1:-normal}"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
jobs="$(nproc)"

case "$mode" in
  normal)   dir=build;     flags=()
            bash tools/check_includes.sh ;;
  sanitize) dir=build-san; flags=(-DTESSARO_SANITIZE=ON -DTESSARO_BENCH=OFF)
            export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
            export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ;;
  threads)  dir=build-tsan; flags=(-DTESSARO_TSAN=ON -DTESSARO_BENCH=OFF)
            export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac

if [ "$mode" = threads ]; then
  cmake -S . -B "$dir" -G Ninja "${flags[@]}"
  cmake --build "$dir" -j "$jobs" --target test_Files_Code
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -R '^(GC|QBObject)'
  exit 0
fi

cmake -S . -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
