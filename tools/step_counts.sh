#!/bin/sh
# Counts the interpreter's fast-loop steps, the words it runs itself and the
# handlers it leaves to, over the file workloads of bench/bench_file_workloads
# (the figures behind the table of step kinds in docs/ARCHITECTURE.md).
# Builds the program with TESSARO_STEP_COUNTS in build-counts/, runs each
# workload file once and prints "kind name count" per workload and for all of
# them, commonest first. The files are those of the folder WORKLOAD_FILES
# names (a /tmp/tessaro_file_workloads_* folder that the benchmark left),
# else of a run of the benchmark that this script makes first.
#   [WORKLOAD_FILES=folder] tools/step_counts.sh [workload ...]
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-counts -G Ninja -DTESSARO_STEP_COUNTS=ON -DTESSARO_TESTS=OFF -DTESSARO_BENCH=ON \
  -DTESSARO_SANITIZE=OFF -DTESSARO_TSAN=OFF -DTESSARO_FUZZ=OFF >/dev/null
cmake --build build-counts -j 5 --target tessaro bench_file_workloads >/dev/null
folder=$(mktemp -d /tmp/tessaro_step_counts_XXXXXX)
files=${WORKLOAD_FILES:-}
if [ -z "$files" ]; then
  # The benchmark writes the files (its figures are not the point here).
  (cd build-counts && ./bench_file_workloads >/dev/null 2>&1) || true
  files=$(ls -d -t /tmp/tessaro_file_workloads_* | head -1)
fi
names=${*:-"loop fib arrays strings switch sort with floats hash dsmap args strswitch globals flood"}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
for name in $names; do
  [ -f "$files/$name.win" ] || continue
  rm -f "$folder/$name.counts"
  TESSARO_STEP_COUNTS="$folder/$name.counts" build-counts/tessaro -game "$files/$name.win" -noerrors >/dev/null 2>&1 || true
  echo "== $name"
  sort -k3 -n -r "$folder/$name.counts" | head -12
done
echo "== all"
cat "$folder"/*.counts | awk '{ n[$1 " " $2] += $3 } END { for (k in n) print k, n[k] }' | sort -k3 -n -r | head -40
