#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both presets, runs the native suites and, in a
# virtual X display, the Windows suites under Wine. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# Keeps the gtest summary lines of each suite so the counts show, and the whole log for a failure.
summarize() {
    grep -E '^[0-9]+: \[==========\] [0-9]+ tests? from .* ran|^[0-9]+: \[  (PASSED|FAILED)  \]|tests passed|tests failed' "$1" || true
}

status=0
echo "== native suites"
ctest --preset native -V >build/native-tests.log 2>&1 || status=1
summarize build/native-tests.log
[ $status -eq 0 ] || { grep -v '^$' build/native-tests.log | tail -n 200; }

echo "== Windows suites (Wine, Xvfb)"
wstatus=0
xvfb-run -a -s '-screen 0 1280x1024x24' ctest --preset windows -V >build/windows-tests.log 2>&1 || wstatus=1
summarize build/windows-tests.log
[ $wstatus -eq 0 ] || { grep -v '^$' build/windows-tests.log | tail -n 300; status=1; }

exit $status
