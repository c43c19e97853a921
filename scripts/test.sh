#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both presets, runs the native suites and, in a
# virtual X display, the Windows suites under Wine. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

# Builds one preset; its output goes to build/<preset>-build.log and is shown only when it fails.
build() {
    local preset=$1 start=$SECONDS
    mkdir -p build
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >"build/$preset-build.log" 2>&1; then
        grep -E 'error|Error' "build/$preset-build.log" | head -n 40
        tail -n 60 "build/$preset-build.log"
        echo "== the $preset build failed"
        exit 1
    fi
    echo "== $preset build: $((SECONDS - start)) s"
}
build native
build windows

# Keeps the gtest summary lines of each suite so the counts show, and the whole log for a failure.
summarize() {
    grep -E 'Test +#[0-9]+: |^[0-9]+: \[==========\] [0-9]+ tests? from .* ran|^[0-9]+: \[  (PASSED|FAILED)  \]|tests passed|tests failed|Total Test time' "$1" || true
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
