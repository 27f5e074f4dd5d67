#!/usr/bin/env bash
# Runs one smoke case in a Wine prefix and X display of its own.
#   run_case.sh BIN_DIR WINE_DIR CASE
# BIN_DIR holds the Windows programs; WINE_DIR/template is the prefix made by
# make_prefix.sh; the case works in WINE_DIR/cases/CASE, kept when it fails.
set -uo pipefail
QV_BIN=$(realpath "$1")
wine_dir=$(realpath "$2")
case_name=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
source "$here/lib.sh"
source "$here/cases.sh"

CASE_DIR="$wine_dir/cases/$case_name"
rm -rf "$CASE_DIR"
mkdir -p "$CASE_DIR"
export WINEPREFIX="$CASE_DIR/prefix"
qv_copy_prefix "$wine_dir/template" "$WINEPREFIX" || { echo "FAIL: no prefix (did wine.prefix pass?)"; exit 1; }

finish() {
    local code=$?
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    qv_stop_desktop
    if [ "$code" -eq 0 ]; then
        rm -rf "$CASE_DIR"
        echo "PASS: $case_name"
    else
        echo "The case's folder is kept: $CASE_DIR"
    fi
    exit "$code"
}
trap finish EXIT
trap 'exit 1' INT TERM
qv_start_desktop "$CASE_DIR" || exit 1
"case_$case_name"
