#!/usr/bin/env bash
# start|stop the host tests' misbehaving FTP server and their small disks.
#   scripted-ftp-fixture.sh start DIR   server root DIR/root, info file DIR/server.txt
# Where mounting is allowed (root), DIR/full is a disk of 64 KB and DIR/readonly one that takes no writes;
# DIR/disks.txt then names both, and the tests that need them skip without it.
set -euo pipefail
cmd=$1
dir=$2
case "$cmd" in
start)
    "$0" stop "$dir" || true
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
    setsid /usr/bin/python3 "$(dirname "$0")/scripted-ftp-server.py" "$dir/root" "$dir/server.txt" \
        >"$dir/server.log" 2>&1 </dev/null &
    echo $! >"$dir/server.pid"
    for _ in $(seq 1 100); do
        [ -f "$dir/server.txt" ] && exit 0
        sleep 0.1
    done
    echo "scripted FTP server did not start; log:" >&2
    cat "$dir/server.log" >&2
    exit 1
    ;;
stop)
    if [ -f "$dir/server.pid" ]; then
        kill "$(cat "$dir/server.pid")" 2>/dev/null || true
        rm -f "$dir/server.pid"
    fi
    for disk in "$dir/full" "$dir/readonly"; do
        if mountpoint -q "$disk" 2>/dev/null; then
            umount "$disk" || true
        fi
    done
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
