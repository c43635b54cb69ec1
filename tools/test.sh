#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the tests.
#   tools/test.sh            the include directions (tools/check_includes.sh), the ordinary build in build/,
#                            then the link directions of its objects (tools/check_links.sh)
#   tools/test.sh sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-san/
#   tools/test.sh threads    ThreadSanitizer build in build-tsan/: the collector's tests (thread, stress)
# JOBS=n limits the parallel jobs (every core by default). tools/run.sh builds
# in a folder of its own (build-run/), so the two never undo each other.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

mode="${1:-normal}"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
jobs="${JOBS:-$(nproc)}"

# Every mode names every option, so that a folder configured otherwise before
# (by hand, or by an older script) is set right again.
options() {
  local tests="$1" bench="$2" sanitize="$3" tsan="$4"
  flags=(-DTESSARO_TESTS="$tests" -DTESSARO_BENCH="$bench" -DTESSARO_SANITIZE="$sanitize"
         -DTESSARO_TSAN="$tsan" -DTESSARO_FUZZ=OFF -DTESSARO_SHARED_ENGINE=ON)
}

case "$mode" in
  normal)   dir=build;      options ON ON OFF OFF
            bash tools/check_includes.sh ;;
  sanitize) dir=build-san;  options ON OFF ON OFF
            export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
            export LSAN_OPTIONS="suppressions=$(pwd)/tools/lsan.supp:print_suppressions=0"
            export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ;;
  threads)  dir=build-tsan; options ON OFF OFF ON
            export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja "${flags[@]}"
# A run that finds no test fails: a build without tests passes nothing.
if [ "$mode" = threads ]; then
  cmake --build "$dir" -j "$jobs" --target test_Files_Code
  ctest --test-dir "$dir" --no-tests=error --output-on-failure -j "$jobs" -R '^(GC|QBObject)'
  exit 0
fi

cmake --build "$dir" -j "$jobs"
if [ "$mode" = normal ]; then bash tools/check_links.sh "$dir"; fi
ctest --test-dir "$dir" --no-tests=error --output-on-failure -j "$jobs"
