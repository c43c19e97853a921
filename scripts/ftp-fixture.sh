#!/usr/bin/env bash
# start|stop the tests' FTP server. start: ftp-fixture.sh start DIR  (server root DIR/root, info file DIR/server.txt)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

fixture_start() {
    local dir=$1
    rm -rf "$dir/root" "$dir/server.txt"
    mkdir -p "$dir/root"
    # A listing no Windows program could write: names that would climb out of a local folder or name a drive.
    mkdir -p "$dir/root/hostile"
    printf 'safe\n' >"$dir/root/hostile/safe.txt"
    printf 'x' >"$dir/root/hostile/..\\escape.txt"
    printf 'x' >"$dir/root/hostile/C:evil.txt"
    # A random password per run: nothing fixed in the tree can log into a test server.
    local pass
    pass=$(random_hex 12)
    fixture_server_start "FTP server" "$dir" "$(dirname "$0")/ftp-server.py" "$dir/root" tester "$pass" \
        "$dir/server.txt"
}

fixture_stop() {
    fixture_server_stop "$1"
}

fixture_main "$@"
