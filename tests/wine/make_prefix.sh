#!/usr/bin/env bash
# Makes the Wine prefix that every smoke case starts from a copy of.
#   make_prefix.sh DIR
set -euo pipefail
source "$(dirname "$0")/../../scripts/wine-env.sh"
qv_make_prefix "$1"
