#!/usr/bin/env bash
# The hook benchmark: builds the native target without sanitizers (release)
# and prints, per scenario, p50/p99/max of one low-level hook call for the
# program and for a forward-only hook on the same simulated desktop, with the
# ratios, and the threads started and hook allocations per 1,000 calls. A
# measurement, not a test: the figures vary with the machine and its load.
#   QV_BUILD_ROOT  where the build tree goes (default: build/)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
scripts/setup.sh

root=${QV_BUILD_ROOT:-$repo/build}
cmake --preset bench -B "$root/bench" >/dev/null
cmake --build "$root/bench" -j4 --target quorvane_bench
"$root/bench/quorvane_bench"
