#!/usr/bin/env bash
# start|stop the host tests' misbehaving FTP server and their small disks.
#   scripted-ftp-fixture.sh start DIR   server root DIR/root, info file DIR/server.txt
# Where mounting is allowed (root), DIR/full is a disk of 64 KB and DIR/readonly one that takes no writes;
# DIR/disks.txt then names both, and the tests that need them skip without it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

fixture_start() {
    local dir=$1
    rm -rf "$dir/root" "$dir/server.txt" "$dir/disks.txt"
    mkdir -p "$dir/root/walk/inner" "$dir/full" "$dir/readonly"
    # Directories a Unix server may hold and that must never take a client anywhere but where it is.
    for name in '...' '.. ' ' ..' '. .'; do
        mkdir -p "$dir/root/walk/inner/$name"
    done
    if mount -t tmpfs -o size=64k tmpfs "$dir/full" 2>/dev/null &&
        mount -t tmpfs -o ro,size=64k tmpfs "$dir/readonly" 2>/dev/null; then
        printf '%s\n%s\n' "$dir/full" "$dir/readonly" >"$dir/disks.txt"
    fi
    fixture_server_start "scripted FTP server" "$dir" "$(dirname "$0")/scripted-ftp-server.py" "$dir/root" \
        "$dir/server.txt"
}

fixture_stop() {
    local dir=$1
    fixture_server_stop "$dir"
    for disk in "$dir/full" "$dir/readonly"; do
        if mountpoint -q "$disk" 2>/dev/null; then
            umount "$disk" || true
        fi
    done
}

fixture_main "$@"
