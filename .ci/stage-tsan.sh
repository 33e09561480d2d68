#!/usr/bin/env bash
# CI stage: the sort shares its work among threads, so the whole test suite runs again under
# ThreadSanitizer, and so does one zarix run large enough to use several threads, whose output
# must be the single-threaded run's. Any data race or deadlock report fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang++ >/dev/null || {
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang
}

build=build-ci-tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZARIX_WERROR=ON -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" >/dev/null
cmake --build "$build" -j "$(nproc)"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 300,000 lines with many equal keys: the ranking and the comb passes both run on 8 threads.
awk 'BEGIN { for (i = 1; i <= 300000; i++) print (i * 7919) % 1000, "line", i }' >"$work/input"
for options in "" "/R" "/+1 /+3"; do
  # shellcheck disable=SC2086
  ZARIX_THREADS=1 "$build/zarix" $options <"$work/input" >"$work/one"
  # shellcheck disable=SC2086
  ZARIX_THREADS=8 "$build/zarix" $options <"$work/input" >"$work/eight"
  cmp -s "$work/one" "$work/eight" || { echo "8 threads sort differently with '$options'"; exit 1; }
done
echo "-- test suite and 3 threaded runs under ThreadSanitizer: no race"
