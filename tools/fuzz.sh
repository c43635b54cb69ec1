#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz/, the whole engine
# instrumented for coverage, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs them:
#   tools/fuzz.sh fuzz_scpt 60        one target for 60 seconds (or: tools/fuzz.sh scpt 60)
#   tools/fuzz.sh all 20              everything the fuzz build holds (the whole
#                                     project, tests included, built by clang),
#                                     then every target over its corpus and for
#                                     20 seconds more, $JOBS targets at once (CI)
# A target starts from fuzz/corpus/<target>/; the inputs it finds go to
# build-fuzz/corpus/<target>/, and an input that fails is written to
# build-fuzz/artifacts/. FUZZ_SEED fixes libFuzzer's seed (CI sets it, so that
# a run can be repeated); without it every run starts from a new one. Copy such an input into fuzz/corpus/<target>/ once the
# fault is mended: the ordinary test run replays it from then on. Each target
# runs in a scratch folder of its own, which must be empty when it ends: a
# target writes only into its private temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

targets_list() { (cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//'); }

if [ $# -lt 1 ]; then
  echo "usage: tools/fuzz.sh TARGET|all [SECONDS]" >&2
  echo "targets: $(targets_list | tr '\n' ' ')" >&2
  exit 2
fi
seconds="${2:-}"
if [ "$1" = all ]; then
  targets=($(targets_list))
  seconds="${seconds:-20}"
else
  targets=("fuzz_${1#fuzz_}")
  seconds="${seconds:-60}"
  if [ ! -f "fuzz/${targets[0]}.cpp" ]; then
    echo "fuzz.sh: no target ${targets[0]}; targets: $(targets_list | tr '\n' ' ')" >&2
    exit 2
  fi
fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "fuzz.sh: SECONDS must be a whole number, not $seconds" >&2
  exit 2
fi

bash tools/setup.sh
jobs="${JOBS:-$(nproc)}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSARO_FUZZ=ON -DTESSARO_TESTS=ON -DTESSARO_BENCH=ON -DTESSARO_SANITIZE=OFF -DTESSARO_TSAN=OFF \
  -DTESSARO_SHARED_ENGINE=ON >/dev/null
if [ "$1" = all ]; then
  # The whole fuzz build: the engine, the game, the tools, the tests, the
  # benchmarks and every target, which is also the proof that clang compiles
  # all of the project (the tests run in the GCC builds).
  cmake --build build-fuzz -j "$jobs"
else
  cmake --build build-fuzz -j "$jobs" --target "${targets[0]}"
fi

mkdir -p build-fuzz/artifacts build-fuzz/logs
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Runs one target in a scratch folder of its own: first every input of its
# corpus once, then fuzzing for the given seconds. Fails when either fails or
# when the target left anything in its scratch folder.
run_target() {
  local target="$1" seconds="$2" scratch status=0
  local binary="$root/build-fuzz/$target" work="$root/build-fuzz/corpus/$target" corpus="$root/fuzz/corpus/$target"
  mkdir -p "$work"
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/tessaro_fuzz_run_XXXXXX")"
  (
    # The scratch folder is the target's home as well: a file written there
    # is seen; the driver's shader cache is off so as not to be taken for one.
    cd "$scratch"
    export HOME="$scratch" MESA_SHADER_CACHE_DISABLE=true
    unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
    # An input that runs for more than 10 s is a hang: it fails the target.
    "$binary" -runs=0 -timeout=10 -artifact_prefix="$root/build-fuzz/artifacts/$target-" "$corpus" &&
      "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -seed="${FUZZ_SEED:-0}" \
        -artifact_prefix="$root/build-fuzz/artifacts/$target-" "$work" "$corpus"
  ) || status=$?
  if [ -n "$(ls -A "$scratch")" ]; then
    echo "fuzz.sh: $target wrote into its working folder: $(ls -A "$scratch" | head -5 | tr '\n' ' ')" >&2
    [ "$status" -ne 0 ] || status=1
  fi
  rm -rf "$scratch"
  return "$status"
}

if [ "$1" != all ]; then
  run_target "${targets[0]}" "$seconds"
  exit $?
fi

export -f run_target
export root
status=0
printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'if run_target {} '"$seconds"' >build-fuzz/logs/{}.log 2>&1; then
      echo "fuzz.sh: {} passed"; else echo "fuzz.sh: {} FAILED"; exit 1; fi' |
  tee build-fuzz/logs/summary.txt || status=1
if [ "$status" -ne 0 ] || grep -q FAILED build-fuzz/logs/summary.txt; then
  for t in $(sed -n 's/^fuzz.sh: \(.*\) FAILED$/\1/p' build-fuzz/logs/summary.txt); do
    echo "---- $t (build-fuzz/logs/$t.log)" >&2
    tail -40 "build-fuzz/logs/$t.log" >&2
  done
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets ran their corpus and $seconds s of fuzzing each"
