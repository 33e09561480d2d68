#!/usr/bin/env bash
# CI stage: the Debian source package of debian/. In a fresh clone, `dpkg-buildpackage -us -uc
# -b` builds the .deb with debhelper and the CMake build, running the tests; the .deb passes
# lintian with no error or warning and shows no hardening tag under -I --pedantic, depends on the
# C library, and holds the files that `cmake --install` installs and the lintian overrides. The
# source package that dpkg-source makes there leaves the quoted test data out (debian/copyright),
# and builds from its own files with its tests passing. DEB_BUILD_OPTIONS, when set, is kept;
# otherwise the builds run a job for each processor.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

need=()
command -v dpkg-buildpackage >/dev/null || need+=(dpkg-dev)
command -v dh >/dev/null || need+=(debhelper)
command -v lintian >/dev/null || need+=(lintian)
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v git >/dev/null || need+=(git)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
fail() { echo "stage-debian-source: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
version=$(sed -n 's/^project(zarix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
architecture=$(dpkg --print-architecture)

# The files of the package: those of `cmake --install` under /usr, and the lintian overrides.
{
  printf '%s\n' usr/bin/zarix usr/bin/quilmard usr/share/man/man1/zarix.1.gz \
    usr/share/man/man1/quilmard.1.gz usr/share/doc/zarix/copyright \
    usr/share/doc/zarix/changelog.gz usr/share/lintian/overrides/zarix
  for program in zarix quilmard; do
    printf '%s\n' "usr/share/bash-completion/completions/$program" \
      "usr/share/zsh/vendor-completions/_$program" \
      "usr/share/fish/vendor_completions.d/$program.fish"
  done
  git ls-files examples | sed 's|^|usr/share/doc/zarix/|'
} | sort >"$work/expected.txt"

# Builds the .deb in the source tree <dir> (its parent gets the results), with its tests.
build_binary() {  # <dir> <what>
  (cd "$1" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; fail "dpkg-buildpackage failed in $2"; }
  grep -q '^100% tests passed, 0 tests failed' "$work/build.log" ||
    fail "the build in $2 ran no tests or failed one"
  grep -E '^100% tests passed|tests did not run|\(Skipped\)' "$work/build.log" | sed 's/^/   /' |
    tail -3
}

echo "-- a fresh clone: its source package leaves the quoted test data out"
git clone -q "$root" "$work/clone/zarix"
(cd "$work/clone/zarix" && dpkg-source -b .) >"$work/source.log" 2>&1 ||
  { cat "$work/source.log" >&2; fail "dpkg-source -b failed"; }
tarball=$work/clone/zarix_$version.tar.xz
[ -f "$tarball" ] || fail "dpkg-source made no zarix_$version.tar.xz"
tar -tf "$tarball" >"$work/source-files.txt"
if grep -E '/tests/data/(listings|excerpts|quilmard)/' "$work/source-files.txt" >&2; then
  fail "the source package holds quoted test data"
fi
grep -q '/debian/rules$' "$work/source-files.txt" || fail "the source package lacks debian/rules"
grep -q '/examples/dos-c-work.txt$' "$work/source-files.txt" || fail "the source package lacks examples/"

echo "-- dpkg-buildpackage -us -uc -b in the fresh clone"
build_binary "$work/clone/zarix" "the clone"
deb=$work/clone/zarix_${version}_$architecture.deb
[ -f "$deb" ] || fail "no $(basename "$deb")"
lintian_status=0
lintian --fail-on error,warning "$deb" "$work/clone/zarix_${version}_$architecture.changes" \
  >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ "$lintian_status" = 0 ] || fail "lintian finds errors or warnings in the package"
lintian -I --pedantic "$deb" >"$work/pedantic.txt" 2>&1 || true
grep -v 'running with root privileges' "$work/pedantic.txt" || true
if grep -E '^.: zarix: (hardening-|spelling-error-in-binary compatable )' "$work/pedantic.txt" >&2; then
  fail "lintian -I --pedantic shows a hardening tag or the overridden spelling"
fi
dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || fail "the package does not depend on libc6"
dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sed 's|^\./||' | sort >"$work/contents.txt"
diff "$work/expected.txt" "$work/contents.txt" >&2 ||
  fail "the package does not hold exactly the installed files and the lintian overrides"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
[ "$(printf 'pear\nApple\n' | "$work/unpacked/usr/bin/zarix")" = "$(printf '\nApple\npear')" ] ||
  fail "the packaged zarix does not sort"

echo "-- the source package, unpacked, builds and passes its tests without the quoted data"
mkdir "$work/source"
dpkg-source -x "$work/clone/zarix_$version.dsc" "$work/source/zarix" >/dev/null
[ ! -e "$work/source/zarix/tests/data/listings" ] || fail "the unpacked source has the listings"
build_binary "$work/source/zarix" "the unpacked source package"
echo "-- Debian source package stage passed: $(basename "$deb")"
