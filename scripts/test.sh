#!/usr/bin/env bash
# Builds both targets and runs every test: the native suite twice (winsim and
# the product under ASan and UBSan, and again under ThreadSanitizer, whose
# test names start with "tsan.") and the Wine smoke suite (the real programs
# under Wine, on Xvfb with a window manager). One CTest run covers the three
# build trees, so the output ends with its summary line; the exit code is
# non-zero on any failure.
#   QV_BUILD_ROOT  where the build trees go (default: build/)
#   QV_JOBS        parallel build and test jobs (default: the number of cores)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
scripts/setup.sh

root=${QV_BUILD_ROOT:-$repo/build}
jobs=${QV_JOBS:-$(nproc)}
for preset in native tsan windows; do
    cmake --preset "$preset" -B "$root/$preset" >/dev/null
    cmake --build "$root/$preset" -j"$jobs"
done

mkdir -p "$root/all"
printf 'subdirs("%s" "%s" "%s")\n' "$root/native" "$root/tsan" "$root/windows" >"$root/all/CTestTestfile.cmake"
status=0
ctest --test-dir "$root/all" -j"$jobs" --output-on-failure --no-label-summary 2>&1 |
    tee "$root/all/ctest.log" || status=$?
# CTest's summary line again, so that it is the last line of the run.
grep -E '^[0-9]+% tests passed' "$root/all/ctest.log" | tail -n1 || true
exit "$status"
