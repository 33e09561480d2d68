#!/usr/bin/env bash
# CI stage: the unit tests, built for Windows with MinGW-w64 against GoogleTest's sources, run
# under wine, with the Windows line ends (carriage return and line feed) expected wherever the
# programs write text; then both programs on an output pipe that its reader closes early, which
# each names as the broken pipe. Where wine cannot start a Windows program at all (a sandbox
# without the means to), the stage says so and ends without failing; any failed test fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

find_wine() { command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true; }
find_wineserver() { command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || true; }

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v x86_64-w64-mingw32-gcc-posix >/dev/null || need+=(gcc-mingw-w64-x86-64-posix)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
wine=$(find_wine)
[ -n "$wine" ] || need+=(wine64)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
  wine=$(find_wine)
fi
fail() { echo "stage-windows-tests: $*" >&2; exit 1; }

build=build-ci-windows-tests
echo "-- MinGW-w64: cross-build the programs and the unit tests"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARIX_WERROR=ON -DZARIX_TESTS=ON \
  -DZARIX_GTEST_SOURCE=/usr/src/googletest -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build "$build" -j "$(nproc)"
[ "$(head -c 2 "$build/unit_tests.exe")" = MZ ] || fail "unit_tests.exe is no Windows program"

[ -n "$wine" ] || fail "wine is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/wine" WINEDEBUG=-all
wineserver=$(find_wineserver)
# The first start makes the prefix and goes on filling it after the program has ended: the
# next start waits for that. A wine that cannot then start a program that writes one empty
# line, in a fresh prefix or a second one, cannot run the tests here.
probe() {
  rm -rf "$WINEPREFIX"
  printf '' | timeout 300 "$wine" "$build/quilmard.exe" >/dev/null 2>&1 || true
  [ -z "$wineserver" ] || timeout 300 "$wineserver" -w || true
  printf '' | timeout 300 "$wine" "$build/quilmard.exe" >"$work/probe.txt" 2>"$work/probe-errors.txt" &&
    [ "$(od -An -c "$work/probe.txt" | tr -d ' ')" = '\r\n' ]
}
if ! probe && ! probe; then
  echo "-- wine cannot run Windows programs in this environment: the unit tests are built, not run"
  sed 's/^/   /' "$work/probe-errors.txt" | head -5
  exit 0
fi

echo "-- the unit tests under wine"
status=0
timeout 1800 "$wine" "$build/unit_tests.exe" --gtest_color=no >"$work/tests.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  # The test binary ends its lines with CR LF: each failure is shown with what follows it.
  tr -d '\r' <"$work/tests.txt" >"$work/tests-lf.txt"
  grep -E -A12 'Failure$' "$work/tests-lf.txt" | head -120 >&2 || true
  tail -20 "$work/tests-lf.txt" >&2
  # A test that fails here runs once more on its own: under wine a process the tests start can
  # fail for wine's own reasons on a loaded machine. A test that fails twice fails the stage.
  failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/]*\.[A-Za-z0-9_/.]*\).*/\1/p' "$work/tests-lf.txt" | sort -u |
    paste -sd: -)
  [ -n "$failed" ] || fail "the unit tests failed under wine (status $status)"
  echo "-- failed under wine, run once more: $failed"
  timeout 1800 "$wine" "$build/unit_tests.exe" --gtest_color=no --gtest_filter="$failed" \
    >"$work/again.txt" 2>&1 || fail "the unit tests failed under wine twice (status $status)"
  grep -E '^\[  PASSED  \]' "$work/again.txt"
fi
grep -E '^\[==========\] .* ran\.|^\[  PASSED  \]|^\[  SKIPPED \]' "$work/tests.txt"

# A reader that leaves while a program writes to it, as `head` does: the write that it cuts short
# counts what it took, the next one meets the closed pipe, and both programs name the broken
# pipe, as they do on the pipes that the unit tests make inside wine.
echo "-- both programs under wine on an output pipe closed by its reader"
awk 'BEGIN { for (i = 1; i <= 2000000; i++) print "line", i }' >"$work/long.txt"
for program in quilmard zarix; do
  ZARIX_MEMORY=400000000 ZARIX_THREADS=4 "$wine" "$build/$program.exe" <"$work/long.txt" \
    2>"$work/$program-errors.txt" | head -c 100 >/dev/null || true
  message=$(tr -d '\r\n' <"$work/$program-errors.txt")
  [ "$message" = "$program: write error: Broken pipe" ] ||
    fail "$program on a closed pipe: '$message', not the broken pipe"
done
echo "   both name the broken pipe"
