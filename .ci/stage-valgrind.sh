#!/usr/bin/env bash
# CI stage: a sample of end-to-end runs of both programs under valgrind's memcheck, on the
# committed listings with a few option sets and on the error paths. Any memory error or leak
# (valgrind's status 99), or an exit status other than the one expected, fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends valgrind
fi

build=build-ci-valgrind
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARIX_TESTS=OFF -DZARIX_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target zarix quilmard
zarix=$build/zarix
quilmard=$build/quilmard
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check NAME EXPECTED-STATUS INPUT-FILE OUTPUT-FILE PROGRAM ARGUMENTS...
# Runs the program under memcheck in the background; its result lands in $work/NAME.result.
check() {
  local name=$1 expected=$2 input=$3 output=$4
  shift 4
  (
    status=0
    valgrind -q --error-exitcode=99 --leak-check=full --trace-children=yes \
      --log-file="$work/$name.valgrind" \
      "$@" <"$input" >"$output" 2>"$work/$name.errors" || status=$?
    if [ "$status" -eq "$expected" ]; then
      echo ok >"$work/$name.result"
    else
      { echo "FAILED: $name: status $status, expected $expected: $*"; cat "$work/$name.valgrind"; } \
        >"$work/$name.result"
    fi
  ) &
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
}

long_line=$work/long-line.txt
head -c 300 /dev/zero | tr '\0' 'x' >"$long_line"
many_lines=$work/many-lines.txt
seq 1 20000 | sed 's/$/ some words of text to fill the line/' >"$many_lines"

listings=0
for listing in tests/data/listings/*.txt; do
  base=$(basename "$listing" .txt)
  filtered=$work/$base.filtered
  # quilmard first, in the foreground, since zarix sorts what it writes.
  valgrind -q --error-exitcode=99 --leak-check=full --log-file="$work/$base.q.valgrind" \
    "$quilmard" /K <"$listing" >"$filtered" 2>/dev/null ||
    { echo "FAILED: quilmard /K on $listing"; cat "$work/$base.q.valgrind"; exit 1; }
  check "$base-q-ks" 0 "$listing" /dev/null "$quilmard" /K /S
  check "$base-q-x40" 0 "$listing" /dev/null "$quilmard" /x40 /R
  check "$base-z-plain" 0 "$listing" /dev/null "$zarix"
  check "$base-z-fields" 0 "$filtered" /dev/null "$zarix" '/$2.3' '/$1'
  check "$base-z-window" 0 "$listing" /dev/null "$zarix" /+10 /+30 /C /R
  check "$base-z-typed" 0 "$filtered" /dev/null "$zarix" /T5 '/N3.9' /D-4 /R2
  listings=$((listings + 1))
done
listing=tests/data/listings/dos330-c-root.txt
check z-help 0 /dev/null /dev/null "$zarix" /H
check z-fatal-argument 1 "$listing" /dev/null "$zarix" /X
check z-window-errors 1 "$listing" /dev/null "$zarix" /+0
check z-line-too-long 1 "$long_line" /dev/null "$zarix"
check z-write-error 1 "$listing" /dev/full "$zarix"
check z-many-lines 0 "$many_lines" /dev/null "$zarix" /+5 /J
check z-table-full 1 "$many_lines" /dev/null env ZARIX_MEMORY=200000 "$zarix"
check z-string-space 1 "$many_lines" /dev/null env ZARIX_MEMORY=200000 "$zarix" /O10.1
check q-help 0 /dev/null /dev/null "$quilmard" /H
check q-unrecognized 1 "$listing" /dev/null "$quilmard" /Q
check q-write-error 1 "$listing" /dev/full "$quilmard" /K
wait

failed=0
for result in "$work"/*.result; do
  if [ "$(cat "$result")" != ok ]; then
    cat "$result"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "-- $(($(ls "$work"/*.result | wc -l) + listings)) runs under valgrind, no memory error, no leak"
