#!/usr/bin/env bash
# The benchmark script on tiny inputs: it builds, generates every input, runs every case once
# and checks zarix's output against its peer's where the two must agree. The figures at this
# size mean nothing and no goal is judged. Before it, the generator and the timer are built
# with warnings as errors and run under the sanitizers, in the build directories that CI
# has already made.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for dir in build build-ci-asan; do
  [ -f "$dir/CMakeCache.txt" ] || continue
  cmake --build "$dir" -j "$(nproc)" --target bench_generate bench_measure >/dev/null
  for kind in lines presorted reverse organ repeated cycle listing integers dirlines; do
    "$dir/bench_generate" "$kind" 500 7 >"$scratch/$kind.txt"
  done
  "$dir/bench_generate" dir 20000 4 >"$scratch/dir.txt"
  # Each prints "seconds kilobytes status"; the status must be the command's.
  [ "$("$dir/bench_measure" "$scratch/lines.txt" "$scratch/out" sort -f | cut -d' ' -f3)" = 0 ]
  [ "$("$dir/bench_measure" --pipe --limit 5 "$scratch/lines.txt" "$scratch/out.pipe" sort -f |
    cut -d' ' -f3)" = 0 ]
  cmp "$scratch/out" "$scratch/out.pipe"
  [ "$("$dir/bench_measure" --limit 1 /dev/null /dev/null sleep 5 | cut -d' ' -f3)" = 124 ]
  [ "$("$dir/bench_measure" /dev/null /dev/null false | cut -d' ' -f3)" = 1 ]
done

bash bench/run --smoke
