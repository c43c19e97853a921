#!/usr/bin/env bash
# Installs the Debian packages the builds, the tests, the demo and the benchmark need; a no-op once they are there.
set -euo pipefail

packages=(
    cmake make g++ googletest libgtest-dev libgmock-dev      # native build and tests
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64     # Windows build
    wine wine64 xvfb xauth x11-utils imagemagick             # running and seeing the Windows programs
    wixl msitools                                            # the Windows installer package (scripts/package.sh)
    python3 python3-pyftpdlib lftp                           # FTP server for tests and demo, lftp for the benchmark
    xdotool procps util-linux
    clang-format                                             # the C++ formatting check (scripts/check-format.sh)
    fonts-liberation                                         # Arial's metrics under Wine, so windows lay out as designed
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
