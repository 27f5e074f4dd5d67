#!/usr/bin/env bash
# Builds the Windows target and starts Quorvane.exe under Wine, with a Wine
# prefix of the project's own (build/wineprefix). Starts Xvfb with a window
# manager when there is no DISPLAY. Arguments are the program's own switches,
# e.g. showconfig.
#   QV_BUILD_ROOT  where the build tree and the prefix go (default: build/)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
scripts/setup.sh

root=${QV_BUILD_ROOT:-$repo/build}
cmake --preset windows -B "$root/windows" >/dev/null
cmake --build "$root/windows" -j"$(nproc)" --target Quorvane

source scripts/wine-env.sh
export WINEPREFIX="$root/wineprefix"
echo "Preparing the Wine prefix $WINEPREFIX ..."
qv_make_prefix "$WINEPREFIX"
if [ -z "${DISPLAY:-}" ]; then
    trap 'wineserver -k 2>/dev/null; qv_stop_desktop' EXIT
    qv_start_desktop "$root"
    echo "No DISPLAY: Quorvane runs on Xvfb at $DISPLAY, with a window manager"
fi
status=0
wine "$root/windows/bin/Quorvane.exe" "$@" || status=$?
exit "$status"
