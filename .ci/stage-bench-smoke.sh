#!/usr/bin/env bash
# The benchmark script on tiny inputs: it builds, generates, runs every case and checks that
# zarix orders the random lines as sort -f does. The figures at this size mean nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/run --smoke
