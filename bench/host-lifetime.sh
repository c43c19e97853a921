#!/usr/bin/env bash
# Host lifetime measurements, printed, not judged: how long a client waits in its last Release after
# ExitApp and how soon the host is gone afterwards (three rounds), and whether a hidden host whose only
# client was killed ever ends on its own (Wine never releases a killed client's objects; the probe waits up
# to 200 s). Both are cases of host_clients_tests that the test run leaves out (DISABLED_); they run here.
#   bench/host-lifetime.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh

scripts/setup.sh
build=$root/build/windows
cmake --preset windows >/dev/null
cmake --build "$build" -j 2 --target FtpApiHost FtpApiClient host_clients_tests >/dev/null
# A Wine prefix of its own: the test suites' prefix may be in use.
prefix=$build/bench-lifetime-wineprefix
out=$root/bench/out-lifetime
rm -rf "$out"
mkdir -p "$out"

session_start "$prefix" "$out/ftp"

wine_prefix_init "$prefix"
QV_FTP_INFO=$out/ftp/server.txt QV_BUILD_DIR=$build \
    wine_run "$prefix" "$build/tests/windows/host/host_clients_tests.exe" --gtest_also_run_disabled_tests \
    '--gtest_filter=HostClientsTest.DISABLED_*' | grep -E '^(exit timings|host ended)|FAILED|PASSED'
