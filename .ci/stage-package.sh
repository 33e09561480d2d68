#!/usr/bin/env bash
# CI stage: the manual pages lint clean and render; the programs build without GoogleTest;
# `cmake --install` puts the programs, the pages, the documents, the examples and the
# completions into a staging prefix, where the installed programs run, the pages' examples run
# as printed from the installed examples and the completions load; cpack builds a .deb that
# passes lintian and whose contents are checked, which is then installed (as root) or
# unpacked, and `man zarix` renders.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

need=()
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v mandoc >/dev/null || need+=(mandoc)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v gzip >/dev/null || need+=(gzip)
command -v lintian >/dev/null || need+=(lintian)
[ -f /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
command -v zsh >/dev/null || need+=(zsh)
command -v fish >/dev/null || need+=(fish)
# The Windows zip: the cross compiler, and wine to run its guide's commands in cmd.
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
find_wine() { command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true; }
wine=$(find_wine)
[ -n "$wine" ] || need+=(wine64)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
  wine=$(find_wine)
fi

fail() { echo "stage-package: $*" >&2; exit 1; }
work=$(mktemp -d)
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ]; then dpkg -r zarix >/dev/null || true; fi
  # wine's server goes on writing into its prefix after the last command: it is stopped first,
  # and a file it still leaves behind fails nothing.
  if [ -d "$work/wine" ]; then
    local server
    server=$(command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || true)
    [ -z "$server" ] || WINEPREFIX="$work/wine" "$server" -k >/dev/null 2>&1 || true
    [ -z "$server" ] || WINEPREFIX="$work/wine" "$server" -w >/dev/null 2>&1 || true
  fi
  rm -rf "$work" 2>/dev/null || true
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

# A package passes lintian with no error or warning, shows no hardening tag and not the
# overridden spelling under -I --pedantic, and depends on the C library its programs load.
check_lintian() {  # <.deb>
  local status=0
  lintian --fail-on error,warning "$1" >"$work/lintian.txt" 2>&1 || status=$?
  grep -v 'running with root privileges' "$work/lintian.txt" || true
  [ "$status" = 0 ] || fail "lintian finds errors or warnings in $(basename "$1")"
  lintian -I --pedantic "$1" >"$work/pedantic.txt" 2>&1 || true
  grep -v 'running with root privileges' "$work/pedantic.txt" || true
  if grep -E '^.: zarix: (hardening-|spelling-error-in-binary compatable )' "$work/pedantic.txt" >&2; then
    fail "lintian -I --pedantic shows a hardening tag or the overridden spelling in $(basename "$1")"
  fi
  dpkg-deb -f "$1" Depends | grep -q 'libc6 (>= ' || fail "$(basename "$1") does not depend on libc6"
}

echo "-- configure without GoogleTest"
# The default (AUTO) builds the programs and says why the tests are off; ON insists on them.
# The release build's defaults: static programs where they link and run, and for the package
# programs of its own that load the system's C library, as a distribution's do.
cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARIX_WERROR=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_INSTALL_PREFIX=/usr >"$work/configure.txt" 2>&1 ||
  { cat "$work/configure.txt" >&2; fail "configuring without GoogleTest failed"; }
grep -q 'Tests: off, GoogleTest was not found' "$work/configure.txt" ||
  fail "configuring without GoogleTest does not say that the tests are off"
grep -q 'a packager should set DEBFULLNAME and DEBEMAIL' "$work/configure.txt" ||
  fail "configuring with the placeholder maintainer does not say so"
if cmake -S . -B "$work/build-on" -DZARIX_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$work/configure-on.txt" 2>&1; then
  fail "ZARIX_TESTS=ON without GoogleTest configured"
fi
grep -q 'ZARIX_TESTS is ON, but GoogleTest was not found' "$work/configure-on.txt" ||
  { cat "$work/configure-on.txt" >&2; fail "ZARIX_TESTS=ON without GoogleTest: no clear message"; }

echo "-- lint the manual pages, as the build configures them"
for page in "$work"/build/man/zarix.1 "$work"/build/man/quilmard.1; do
  groff -man -ww -z "$page" 2>"$work/lint.txt" || fail "groff failed on $page"
  mandoc -T lint -W all "$page" >>"$work/lint.txt" 2>&1 || true
  if [ -s "$work/lint.txt" ]; then cat "$work/lint.txt" >&2; fail "$page does not lint clean"; fi
  check_rendering "$page" -l "$page"
done

# The maintainer: the configure option, else DEBFULLNAME and DEBEMAIL.
maintainer_of() {  # <build directory>
  sed -n 's/^set(CPACK_DEBIAN_PACKAGE_MAINTAINER "\(.*\)")$/\1/p' "$1/CPackConfig.cmake"
}
DEBFULLNAME="Ann Packer" DEBEMAIL=ann@example.net \
  cmake -S . -B "$work/build-on" -DZARIX_TESTS=OFF >/dev/null
[ "$(maintainer_of "$work/build-on")" = "Ann Packer <ann@example.net>" ] ||
  fail "DEBFULLNAME and DEBEMAIL do not name the maintainer"
DEBFULLNAME="Ann Packer" DEBEMAIL=ann@example.net cmake -S . -B "$work/build-on" \
  -DZARIX_PACKAGE_CONTACT="Bo Builder <bo@example.net>" >/dev/null
[ "$(maintainer_of "$work/build-on")" = "Bo Builder <bo@example.net>" ] ||
  fail "ZARIX_PACKAGE_CONTACT does not name the maintainer"

echo "-- install into a staging prefix"
cmake --build "$work/build" -j "$(nproc)" >/dev/null
[ ! -e "$work/build/unit_tests" ] || fail "the build without GoogleTest made the test binary"
DESTDIR="$work/stage" cmake --install "$work/build" >/dev/null
installed_files="usr/bin/zarix usr/bin/quilmard usr/share/man/man1/zarix.1.gz
  usr/share/man/man1/quilmard.1.gz usr/share/doc/zarix/copyright usr/share/doc/zarix/changelog.gz
  usr/share/bash-completion/completions/zarix usr/share/bash-completion/completions/quilmard
  usr/share/zsh/vendor-completions/_zarix usr/share/zsh/vendor-completions/_quilmard
  usr/share/fish/vendor_completions.d/zarix.fish usr/share/fish/vendor_completions.d/quilmard.fish"
for file in $installed_files; do
  [ -f "$work/stage/$file" ] || fail "cmake --install did not install /$file"
done
# The lintian overrides belong to the package alone.
[ ! -e "$work/stage/usr/share/lintian" ] || fail "cmake --install installed share/lintian"

for file in examples/*; do
  cmp -s "$file" "$work/stage/usr/share/doc/zarix/$file" || fail "/usr/share/doc/zarix/$file is not $file"
done
gzip -dc "$work/stage/usr/share/doc/zarix/changelog.gz" | cmp -s - debian/changelog ||
  fail "changelog.gz is not debian/changelog"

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

# Every command in the EXAMPLES of an installed page, as it prints it: the lines of the .EX
# blocks, without the blocks of shown output (those the unit test compares).
page_commands() {  # <page.gz>
  gzip -dc "$1" | awk '
    /^\.SH/ && !block { section = ($0 == ".SH EXAMPLES"); next }
    !section { next }
    /^\.EX$/ { block = 1; shown = mark; mark = 0; next }
    /^\.EE$/ { block = 0; next }
    !block { if (index($0, ".\\\" output after ") == 1) mark = 1; else if ($0 != ".PP") mark = 0; next }
    !shown { print }' |
    sed -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}
echo "-- the manual pages' examples, from the installed examples"
for page in zarix quilmard; do
  page_commands "$work/stage/usr/share/man/man1/$page.1.gz" >"$work/commands.txt"
  [ -s "$work/commands.txt" ] || fail "$page(1) has no examples"
  while IFS= read -r command; do
    status=0
    (cd "$work/stage/usr/share/doc/zarix/examples" && PATH="$work/stage/usr/bin:$PATH" sh -c "$command") \
      >"$work/example.out" 2>"$work/example.err" </dev/null || status=$?
    [ "$status" = 0 ] || fail "$page(1): '$command' ended with status $status"
    [ ! -s "$work/example.err" ] || { cat "$work/example.err" >&2; fail "$page(1): '$command' wrote errors"; }
    [ -s "$work/example.out" ] || fail "$page(1): '$command' wrote nothing"
  done <"$work/commands.txt"
done

echo "-- the completions load from the staged prefix"
XDG_DATA_DIRS="$work/stage/usr/share" bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion
  for program in zarix quilmard; do
    __load_completion "$program" && complete -p "$program" >/dev/null || exit 1
  done
  COMP_WORDS=(zarix /$) COMP_CWORD=1
  _zarix
  [ "${COMPREPLY[*]}" = "'"'/\$'"'" ]' || fail "the installed completions do not load or answer"
# zsh's completion system finds the functions in the staged vendor folder by the programs'
# names; fish loads a program's completion from the vendor folder of XDG_DATA_DIRS once the
# program is on the PATH (its own settings in a folder of their own).
zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D
  [[ $_comps[zarix] == _zarix && $_comps[quilmard] == _quilmard ]]' zsh \
  "$work/stage/usr/share/zsh/vendor-completions" || fail "zsh does not find the installed completions"
[ "$(HOME="$work/fish-home" XDG_CONFIG_HOME="$work/fish-home" XDG_DATA_DIRS="$work/stage/usr/share" \
  PATH="$work/stage/usr/bin:$PATH" fish -c 'complete -C "zarix /t"; complete -C "quilmard /k"' |
  tr '\n' ' ')" = "/T /k " ] || fail "fish does not load the installed completions"

echo "-- build the .deb"
(cd "$work/build" && cpack -G DEB >"$work/cpack.txt" 2>&1) || { cat "$work/cpack.txt" >&2; fail "cpack failed"; }
deb=$(ls "$work"/build/zarix_*.deb)
echo "-- lintian"
check_lintian "$deb"
dpkg-deb -I "$deb" >"$work/info.txt"
grep -q '^ Package: zarix$' "$work/info.txt" || fail "the package is not named zarix"
grep -q '^ Maintainer: .' "$work/info.txt" || fail "the package has no maintainer"
grep -q '^ Description: .' "$work/info.txt" || fail "the package has no description"
version=$(sed -n 's/^ Version: //p' "$work/info.txt")
[ "$version" = "$(sed -n 's/^project(zarix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
  fail "the package's version $version is not the version in CMakeLists.txt"
[ "$(head -n 1 debian/changelog)" = "zarix ($version) unstable; urgency=medium" ] ||
  fail "debian/changelog does not begin with an entry for version $version"
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents.txt"
for file in $installed_files usr/share/doc/zarix/examples/names.txt usr/share/lintian/overrides/zarix; do
  grep -qx "./$file" "$work/contents.txt" || fail "the package lacks /$file"
done
if grep -q 'unit_tests' "$work/contents.txt"; then fail "the package holds the test binary"; fi

# The README's package commands, exactly as it prints them under Installing (the build's
# command, then cpack's), in a copy of the tree as a fresh clone has it: their .deb must pass
# lintian as CI's does.
echo "-- the README's package commands, as printed"
readme_command() {  # <the command's beginning>: the README's indented line, without its comment
  sed -n '/^## Installing/,/^## /p' README.md | sed -n "s/^    \($1.*\)/\1/p" | head -n 1 |
    sed 's/ *# .*//'
}
build_command=$(readme_command 'cmake -S \. -B build ')
package_command=$(readme_command '(cd build && cpack')
[ -n "$build_command" ] && [ -n "$package_command" ] || fail "the README prints no package commands"
mkdir "$work/fresh"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$work/fresh"
echo "   $build_command"
echo "   $package_command"
(cd "$work/fresh" && sh -c "$build_command" && sh -c "$package_command") >"$work/fresh.txt" 2>&1 ||
  { tail -30 "$work/fresh.txt" >&2; fail "the README's package commands failed"; }
fresh_deb=$(ls "$work"/fresh/build/zarix_*.deb) || fail "the README's package commands made no .deb"
check_lintian "$fresh_deb"
dpkg-deb -c "$fresh_deb" | awk '{print $NF}' >"$work/fresh-contents.txt"
cmp -s "$work/contents.txt" "$work/fresh-contents.txt" ||
  fail "the README's package holds other files than CI's"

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
echo "-- the Windows zip: its guide, licence and examples with CR LF"
win="$work/build-win64"
cmake -S . -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARIX_WERROR=ON -DZARIX_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build "$win" -j "$(nproc)" >/dev/null
(cd "$win" && cpack -G ZIP >"$work/cpack-win.txt" 2>&1) || { cat "$work/cpack-win.txt" >&2; fail "cpack of the zip failed"; }
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$(ls "$win"/zarix-*-win64.zip)")
folder=$(ls -d "$work"/zip/zarix-*-win64)
[ "$(basename "$folder")" = "zarix-$version-win64" ] || fail "the zip is not named for version $version"
with_crlf() {  # <file in the zip> <its source>: every line ends with CR LF, and the text is the source's
  if grep -q -v $'\r$' "$folder/$1"; then fail "$1 in the zip has lines without CR LF"; fi
  tr -d '\r' <"$folder/$1" | cmp -s - "$2" || fail "$1 in the zip is not $2"
}
sed "s/@PROJECT_VERSION@/$version/g" packaging/windows-readme.txt >"$work/readme.txt"
with_crlf README.txt "$work/readme.txt"
with_crlf LICENSE.txt LICENSE
for file in examples/*; do with_crlf "$file" "$file"; done

# Each command prompt form of README.txt, as printed, in cmd under wine in the zip's folder:
# status 0, no message, and what the native programs write for it (with CR LF), including the
# file that it writes; the forms that list a folder with dir only run, since wine's dir lays
# its listing out in its own way (the unit test WindowsGuideTest sorts a listing in the layout
# of Windows with them).
if [ -z "$wine" ]; then
  echo "-- wine is not installed: the guide's commands are not run in cmd"
else
  echo "-- the guide's command prompt forms in cmd, under wine"
  export WINEPREFIX="$work/wine" WINEDEBUG=-all
  "$wine" cmd /c exit >/dev/null 2>&1 || true  # creates the prefix
  cp -r "$folder" "$work/native"
  tr -d '\r' <"$folder/README.txt" | sed -n 's/^  > //p' >"$work/forms.txt"
  [ -s "$work/forms.txt" ] || fail "README.txt shows no command prompt form"
  while IFS= read -r form; do
    echo "   $form"
    status=0
    (cd "$folder" && "$wine" cmd /c "$form") >"$work/win.out" 2>"$work/win.err" </dev/null || status=$?
    grep -v '^wine: ' "$work/win.err" >"$work/win.messages" || true
    [ "$status" = 0 ] || fail "README.txt: '$form' ended with status $status in cmd"
    [ ! -s "$work/win.messages" ] || { cat "$work/win.messages" >&2; fail "README.txt: '$form' wrote errors in cmd"; }
    case "$form" in dir\ *) continue ;; esac
    native_form=$(printf '%s' "$form" | sed -e 's|\\|/|g' -e 's/\$/\\$/g' \
      -e "s|zarix\.exe|$work/build/zarix|g" -e "s|quilmard\.exe|$work/build/quilmard|g")
    (cd "$work/native" && sh -c "$native_form") </dev/null | sed 's/$/\r/' >"$work/native.out"
    cmp -s "$work/native.out" "$work/win.out" || fail "README.txt: '$form' writes otherwise in cmd"
    case "$form" in
      *\>\ *)
        written=${form##*> }
        sed 's/$/\r/' "$work/native/$written" | cmp -s - "$folder/$written" ||
          fail "README.txt: '$form' writes another $written in cmd" ;;
    esac
  done <"$work/forms.txt"
fi
echo "-- package stage passed: $(basename "$deb")"
