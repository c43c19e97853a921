#!/usr/bin/env bash
# start|stop the tests' FTP server. start: ftp-fixture.sh start DIR  (server root DIR/root, info file DIR/server.txt)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cmd=$1
dir=$2
case "$cmd" in
start)
    "$0" stop "$dir" || true
    rm -rf "$dir/root" "$dir/server.txt"
    mkdir -p "$dir/root"
    # A listing no Windows program could write: names that would climb out of a local folder or name a drive.
    mkdir -p "$dir/root/hostile"
    printf 'safe\n' >"$dir/root/hostile/safe.txt"
    printf 'x' >"$dir/root/hostile/..\\escape.txt"
    printf 'x' >"$dir/root/hostile/C:evil.txt"
    # A random password per run: nothing fixed in the tree can log into a test server.
    pass=$(random_hex 12)
    setsid /usr/bin/python3 "$(dirname "$0")/ftp-server.py" "$dir/root" tester "$pass" "$dir/server.txt" \
        >"$dir/server.log" 2>&1 </dev/null &
    echo $! >"$dir/server.pid"
    wait_for_file "$dir/server.txt" 10 && exit 0
    echo "FTP server did not start; log:" >&2
    cat "$dir/server.log" >&2
    exit 1
    ;;
stop)
    if [ -f "$dir/server.pid" ]; then
        kill "$(cat "$dir/server.pid")" 2>/dev/null || true
        rm -f "$dir/server.pid"
    fi
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
