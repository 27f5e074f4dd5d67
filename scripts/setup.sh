#!/usr/bin/env bash
# Installs what the two builds and the tests need, on Debian 12, as root.
# Safe to run again: when everything is there it only checks, and returns fast.
set -euo pipefail

packages=(
    cmake ninja-build g++ libgtest-dev                 # native build and tests
    clang libclang-rt-dev                              # the fuzz target
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686   # Windows build
    wine wine32:i386 xvfb xauth                        # Windows program under Wine
    openbox x11-utils                                  # its window manager, and xprop to see it ready
    xdotool                                            # real input in the smoke tests' X display
)

missing_packages() {
    local p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
    done
}

has_i386() { dpkg --print-foreign-architectures | grep -qx i386; }

if has_i386 && [ -z "$(missing_packages)" ]; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: missing packages; run as root to install: $(missing_packages | tr '\n' ' ')" >&2
    exit 1
fi
has_i386 || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${packages[@]}"
