#!/usr/bin/env bash
# The hooks' cost under Wine: builds the Windows target and runs
# tests/wine/hook_cost.sh, which prints CPU per mouse event, threads started
# and resident memory of Quorvane.exe against a forward-only tray program.
#   QV_BUILD_ROOT  where the build tree and the Wine prefix go (default: build/)
#   QV_EARLIER     a commit (e.g. main) whose Quorvane.exe is measured in the
#                  same run, built from its sources under QV_BUILD_ROOT
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
scripts/setup.sh

root=${QV_BUILD_ROOT:-$repo/build}
cmake --preset windows -B "$root/windows" >/dev/null
cmake --build "$root/windows" -j4 --target Quorvane qvprobe forward_tray

earlier_bin=
if [ -n "${QV_EARLIER:-}" ]; then
    earlier_src="$root/earlier-src"
    rm -rf "$earlier_src"
    mkdir -p "$earlier_src"
    git archive "$QV_EARLIER" | tar -x -C "$earlier_src"
    cmake -S "$earlier_src" --preset windows -B "$root/earlier-windows" >/dev/null
    cmake --build "$root/earlier-windows" -j4 --target Quorvane qvprobe forward_tray
    earlier_bin="$root/earlier-windows/bin"
fi
bash tests/wine/hook_cost.sh "$root/windows/bin" "$root/wine-bench" "$earlier_bin"
