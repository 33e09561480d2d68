#!/usr/bin/env bash
# CI stage: the tree builds warning-free with clang++ and passes its tests there too, and both
# programs cross-compile for 64-bit and 32-bit Windows with MinGW-w64, where plain `cpack` makes
# the zip of the programs, README.txt, LICENSE.txt, the manual pages as HTML and the examples. When wine is installed (or
# ZARIX_CI_WINE=1 asks for it), the Windows programs also run and must write what the native
# ones write, with carriage return and line feed as line end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

need=()
command -v clang++ >/dev/null || need+=(clang)
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v i686-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-i686)
command -v mandoc >/dev/null || need+=(mandoc)
wine=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true)
if [ -z "$wine" ] && [ "${ZARIX_CI_WINE:-0}" = 1 ]; then need+=(wine64); fi
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
  wine=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true)
fi
fail() { echo "stage-compilers: $*" >&2; exit 1; }

echo "-- clang++: build with -Wall -Wextra -Werror and test"
cmake -S . -B build-ci-clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARIX_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-ci-clang -j "$jobs"
ctest --test-dir build-ci-clang --output-on-failure -j "$jobs"

echo "-- MinGW-w64: cross-build for Windows"
cmake -S . -B build-ci-mingw -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARIX_WERROR=ON \
  -DZARIX_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build build-ci-mingw -j "$jobs"
for program in zarix quilmard; do
  [ "$(head -c 2 "build-ci-mingw/$program.exe")" = MZ ] || fail "$program.exe is no Windows program"
done

echo "-- MinGW-w64: the zip"
rm -f build-ci-mingw/zarix-*.zip build-ci-mingw/*.deb
(cd build-ci-mingw && cpack >cpack.txt 2>&1) || { cat build-ci-mingw/cpack.txt >&2; fail "cpack failed"; }
[ -z "$(ls build-ci-mingw/*.deb 2>/dev/null)" ] || fail "cpack made a .deb of the Windows build"
zip=$(ls build-ci-mingw/zarix-*-win64.zip) || fail "cpack made no zip"
cmake -E tar tf "$zip" | sed 's|^[^/]*/||' | grep -v '/$' | grep . | sort >build-ci-mingw/zip.txt
{
  printf '%s\n' zarix.exe quilmard.exe README.txt LICENSE.txt zarix.html quilmard.html
  for file in examples/*; do echo "$file"; done
} | sort >build-ci-mingw/expected.txt
diff build-ci-mingw/expected.txt build-ci-mingw/zip.txt >&2 ||
  fail "the zip does not hold exactly the programs, README.txt, LICENSE.txt, the HTML pages and examples/"
rm -rf build-ci-mingw/unzipped && mkdir build-ci-mingw/unzipped
(cd build-ci-mingw/unzipped && cmake -E tar xf "../$(basename "$zip")")
for page in zarix quilmard; do
  grep -q "<html" build-ci-mingw/unzipped/*/"$page.html" || fail "$page.html is no HTML page"
  grep -q "EXAMPLES" build-ci-mingw/unzipped/*/"$page.html" || fail "$page.html lacks its EXAMPLES"
done

# The zip for 32-bit Windows, from the same toolchain file with the i686 compilers: the same
# files, named for win32, and programs for 32-bit x86.
echo "-- MinGW-w64 i686: the 32-bit zip"
cmake -S . -B build-ci-mingw32 -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARIX_WERROR=ON \
  -DZARIX_TESTS=OFF -DZARIX_MINGW_PREFIX=i686-w64-mingw32 \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build build-ci-mingw32 -j "$jobs"
rm -f build-ci-mingw32/zarix-*.zip
(cd build-ci-mingw32 && cpack >cpack.txt 2>&1) || { cat build-ci-mingw32/cpack.txt >&2; fail "cpack of the 32-bit zip failed"; }
zip32=$(ls build-ci-mingw32/zarix-*-win32.zip) || fail "cpack made no -win32 zip"
cmake -E tar tf "$zip32" | sed 's|^[^/]*/||' | grep -v '/$' | grep . | sort >build-ci-mingw32/zip.txt
diff build-ci-mingw/zip.txt build-ci-mingw32/zip.txt >&2 || fail "the 32-bit zip holds other files"
for program in zarix quilmard; do
  # The PE header's machine field: 0x14c is 32-bit x86.
  offset=$(od -An -t u4 -j 60 -N 4 "build-ci-mingw32/$program.exe" | tr -d ' ')
  [ "$(od -An -t x2 -j $((offset + 4)) -N 2 "build-ci-mingw32/$program.exe" | tr -d ' ')" = 014c ] ||
    fail "$program.exe of the 32-bit build is no 32-bit x86 program"
done

if [ -z "$wine" ]; then
  echo "-- wine is not installed: the Windows programs are built, not run"
  exit 0
fi

echo "-- run the Windows programs under wine"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/wine" WINEDEBUG=-all
"$wine" build-ci-mingw/zarix.exe </dev/null >/dev/null 2>&1 || true  # creates the prefix
# ... and goes on filling it after the program has ended: wait for that.
wineserver=$(command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || true)
[ -z "$wineserver" ] || "$wineserver" -w || true

crlf() { sed 's/$/\r/'; }
compare() {  # <what> <native output> <windows output>
  cmp -s "$2" "$3" || { diff <(od -c "$2") <(od -c "$3") | head -20 >&2; fail "$1 differs"; }
}
native=build-ci-clang

# Input with carriage returns and a Ctrl-Z: both builds drop the one and stop at the other.
printf 'pear\r\nApple\r\nfig\r\n\032ignored\n' >"$work/fruit.txt"
"$native/zarix" <"$work/fruit.txt" | crlf >"$work/native.txt"
"$wine" build-ci-mingw/zarix.exe <"$work/fruit.txt" >"$work/windows.txt"
compare "zarix on text with carriage returns" "$work/native.txt" "$work/windows.txt"

for listing in dos33-a-c510-disk2 dos330-c-root; do
  input="$root/tests/data/listings/$listing.txt"
  "$native/quilmard" /K <"$input" | "$native/zarix" '/$2.3' '/$1' | crlf >"$work/native.txt"
  "$wine" build-ci-mingw/quilmard.exe /K <"$input" | "$wine" build-ci-mingw/zarix.exe '/$2.3' '/$1' \
    >"$work/windows.txt"
  compare "the pipe on $listing" "$work/native.txt" "$work/windows.txt"
done

# The help screen with standard input redirected: its pause takes one byte and does not wait.
printf 'k' >"$work/key.txt"
"$native/zarix" /H <"$work/key.txt" | crlf >"$work/native.txt"
"$wine" build-ci-mingw/zarix.exe /H <"$work/key.txt" >"$work/windows.txt"
compare "the help screen" "$work/native.txt" "$work/windows.txt"

# Arguments arrive as typed: no wildcard is expanded to the names of files.
(cd "$work" && "$wine" "$root/build-ci-mingw/zarix.exe" '*.txt' </dev/null >/dev/null \
  2>"$work/errors.txt") || true
grep -q 'DEFECTIVE ARGUMENT \*\.txt' "$work/errors.txt" ||
  fail "zarix.exe did not get its argument as typed"

# An invalid setting: the same message and status on both systems.
set +e
ZARIX_MEMORY=12x "$wine" build-ci-mingw/zarix.exe </dev/null >/dev/null 2>"$work/windows.txt"
status=$?
set -e
[ "$status" = 2 ] || fail "zarix.exe ended with $status on an invalid ZARIX_MEMORY, not 2"
printf "zarix: invalid ZARIX_MEMORY value '12x'\r\n" >"$work/native.txt"
compare "the ZARIX_MEMORY message" "$work/native.txt" "$work/windows.txt"
echo "-- the Windows programs write what the native ones write"
