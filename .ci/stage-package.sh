#!/usr/bin/env bash
# CI stage: the manual pages lint clean and render; `cmake --install` puts both programs and
# both pages into a staging prefix, where the installed programs run; cpack builds a .deb whose
# contents are checked, which is then installed (as root) or unpacked, and `man zarix` renders.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

need=()
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v mandoc >/dev/null || need+=(mandoc)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v gzip >/dev/null || need+=(gzip)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

fail() { echo "stage-package: $*" >&2; exit 1; }
work=$(mktemp -d)
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ]; then dpkg -r zarix >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A page renders when man formats it without a warning and the result has its sections.
check_rendering() {  # <what> <man arguments...>
  local what=$1
  shift
  MANWIDTH=80 man --warnings=w "$@" >"$work/page.txt" 2>"$work/page.err" || fail "man $* failed"
  [ ! -s "$work/page.err" ] || { cat "$work/page.err" >&2; fail "man $* warned"; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" "$work/page.txt" || fail "$what: no $section section"
  done
}

echo "-- lint the manual pages"
for page in man/zarix.1 man/quilmard.1; do
  groff -man -ww -z "$page" 2>"$work/lint.txt" || fail "groff failed on $page"
  mandoc -T lint -W all "$page" >>"$work/lint.txt" 2>&1 || true
  if [ -s "$work/lint.txt" ]; then cat "$work/lint.txt" >&2; fail "$page does not lint clean"; fi
  check_rendering "$page" -l "$page"
done

echo "-- install into a staging prefix"
cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARIX_WERROR=ON \
  -DZARIX_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
DESTDIR="$work/stage" cmake --install "$work/build" >/dev/null
for file in usr/bin/zarix usr/bin/quilmard usr/share/man/man1/zarix.1.gz \
  usr/share/man/man1/quilmard.1.gz; do
  [ -f "$work/stage/$file" ] || fail "cmake --install did not install /$file"
done

# The installed programs on an example: a plain sort, and a listing through the pipe of
# quilmard's help, which must give what the freshly built programs give.
run_example() (  # <bin directory>
  PATH="$1:$PATH"
  quilmard /K <"$root/tests/data/listings/dos33-a-c510-disk2.txt" | zarix '/$2.3' '/$1'
)
[ "$(printf 'pear\nApple\nfig\n' | PATH="$work/stage/usr/bin:$PATH" zarix)" = \
  "$(printf '\nApple\nfig\npear')" ] || fail "the installed zarix does not sort"
run_example "$work/stage/usr/bin" >"$work/installed.txt"
run_example "$work/build" >"$work/built.txt"
cmp -s "$work/installed.txt" "$work/built.txt" || fail "installed and built programs differ"
check_rendering "the staged zarix(1)" -l "$work/stage/usr/share/man/man1/zarix.1.gz"

echo "-- build the .deb"
(cd "$work/build" && cpack -G DEB >"$work/cpack.txt" 2>&1) || { cat "$work/cpack.txt" >&2; fail "cpack failed"; }
deb=$(ls "$work"/build/zarix_*.deb)
dpkg-deb -I "$deb" >"$work/info.txt"
grep -q '^ Package: zarix$' "$work/info.txt" || fail "the package is not named zarix"
grep -q '^ Maintainer: .' "$work/info.txt" || fail "the package has no maintainer"
grep -q '^ Description: .' "$work/info.txt" || fail "the package has no description"
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents.txt"
for file in ./usr/bin/zarix ./usr/bin/quilmard ./usr/share/man/man1/zarix.1.gz \
  ./usr/share/man/man1/quilmard.1.gz; do
  grep -qx "$file" "$work/contents.txt" || fail "the package lacks $file"
done
if grep -q 'unit_tests' "$work/contents.txt"; then fail "the package holds the test binary"; fi

echo "-- install the .deb and read the manual"
if [ "$(id -u)" = 0 ] && ! dpkg-query -W zarix >/dev/null 2>&1; then
  dpkg -i "$deb" >/dev/null
  installed_here=1
  [ "$(command -v zarix)" = /usr/bin/zarix ] || fail "zarix is not on the PATH after dpkg -i"
  run_example /usr/bin >"$work/packaged.txt"
  cmp -s "$work/packaged.txt" "$work/built.txt" || fail "the packaged programs differ"
  if [ -f /usr/share/man/man1/zarix.1.gz ]; then
    check_rendering "man zarix" zarix
    check_rendering "man quilmard" quilmard
  else
    # A system that keeps no manual pages (dpkg path-exclude) still has them in the package.
    echo "dpkg dropped the manual pages here; reading them from the package instead"
    dpkg-deb -x "$deb" "$work/unpacked"
    check_rendering "the packaged zarix(1)" -l "$work/unpacked/usr/share/man/man1/zarix.1.gz"
  fi
else
  dpkg-deb -x "$deb" "$work/unpacked"
  run_example "$work/unpacked/usr/bin" >"$work/packaged.txt"
  cmp -s "$work/packaged.txt" "$work/built.txt" || fail "the packaged programs differ"
  check_rendering "the packaged zarix(1)" -l "$work/unpacked/usr/share/man/man1/zarix.1.gz"
  check_rendering "the packaged quilmard(1)" -l "$work/unpacked/usr/share/man/man1/quilmard.1.gz"
fi
echo "-- package stage passed: $(basename "$deb")"
