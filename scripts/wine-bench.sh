#!/usr/bin/env bash
# The hooks' cost under Wine: builds the Windows target and runs
# tests/wine/hook_cost.sh, which prints CPU per mouse event, threads started
# and resident memory of Quorvane.exe against a forward-only tray program.
#   QV_BUILD_ROOT  where the build tree and the Wine prefix go (default: build/)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
scripts/setup.sh

root=${QV_BUILD_ROOT:-$repo/build}
cmake --preset windows -B "$root/windows" >/dev/null
cmake --build "$root/windows" -j4 --target Quorvane qvprobe forward_tray
bash tests/wine/hook_cost.sh "$root/windows/bin" "$root/wine-bench"
