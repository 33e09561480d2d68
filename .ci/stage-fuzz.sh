#!/usr/bin/env bash
# CI stage: builds the libFuzzer targets of fuzz/, replays every committed regression input,
# then fuzzes each target for a bounded time from its seed corpus. Any finding fails the stage.
# FUZZ_SECONDS sets the time per target (default 40); the targets run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

seconds=${FUZZ_SECONDS:-40}
build=build-ci-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZARIX_FUZZ=ON -DZARIX_TESTS=OFF -DZARIX_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p fuzz/artifacts

targets=()
for source in fuzz/*_fuzzer.cpp; do
  targets+=("$(basename "$source" _fuzzer.cpp)")
done

# Every input that once found a fault must pass now.
for target in "${targets[@]}"; do
  dir=fuzz/regressions/$target
  if compgen -G "$dir/*" >/dev/null; then
    echo "-- $target: replaying $(ls "$dir" | wc -l) regression inputs"
    "$build/${target}_fuzzer" -runs=1 "$dir"/* </dev/null >"$work/$target.replay.log" 2>&1 ||
      { cat "$work/$target.replay.log"; echo "regression input of $target fails"; exit 1; }
  fi
done

# Fuzzing from a copy of each seed corpus, all targets at once. Standard input is empty, so the
# help screen's key read takes no key and never waits.
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/ 2>/dev/null || true
  "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="fuzz/artifacts/${target}-" \
    "$work/$target" </dev/null >"$work/$target.log" 2>&1 &
  echo "$!" >"$work/$target.pid"
done
failed=0
for target in "${targets[@]}"; do
  if wait "$(cat "$work/$target.pid")"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    echo "-- $target: ${runs:-?} executions in ${seconds}s, no finding"
  else
    echo "-- $target: FINDING"
    # From the report of the finding on (the lines before it are the fuzzer's progress).
    sed -n '/fuzz check failed\|runtime error\|==[0-9]*==ERROR\|ERROR: libFuzzer/,$p' \
      "$work/$target.log" | head -n 80
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found faults; the inputs are in fuzz/artifacts/"
  exit 1
fi
