#!/usr/bin/env bash
# Runs every test: installs what is missing, checks the C++ formatting, builds both presets, runs the native
# suites and, in a virtual X display, the Windows suites under Wine. Exits non-zero on any failure.
# Each GoogleTest case is a ctest test of its own: "ctest --preset windows -R <program>" runs one program's.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

scripts/setup.sh
status=0

echo "== C++ formatting (.clang-format)"
# A file that differs fails the run, but the builds and suites still run so that every finding shows at once.
scripts/check-format.sh || status=1

build_preset native "the native tests (Linux, with sanitizers)" "1 to 2 minutes"
build_preset windows "the Windows programs and their tests (MinGW-w64)" "2 to 4 minutes"

# Runs a ctest command with its whole output in LOG, saying how far it is: run_tests NAME LOG COMMAND...
run_tests() {
    local name=$1 log=$2 start=$SECONDS
    shift 2
    "$@" >"$log" 2>&1 &
    local pid=$!
    show_progress "$name" "$log" "$pid" "$start"
    wait "$pid"
}

# From a ctest -V log: per program its passed and failed cases and their time, then each failed case by
# name with its output.
summarize() {
    local log=$1
    awk '
        match($0, /Test +#[0-9]+: [^ ]+ /) {
            split(substr($0, RSTART, RLENGTH), head, /[ #:]+/)
            number = head[2]; name = head[3]
            program = name; sub(/\..*/, "", program)
            if (!(program in seen)) { seen[program] = 1; order[++programs] = program }
            seconds = $(NF - 1)
            time[program] += seconds
            result = $0; sub(/^.* \.+ */, "", result); sub(/ +[0-9.]+ sec$/, "", result); sub(/^\*+/, "", result)
            if (result == "Passed") passed[program]++
            else if (result ~ /Disabled/) disabled[program]++
            else { failed[program]++; bad[++bads] = number " " name " (" result ")" }
        }
        /tests passed|tests failed|Total Test time/ { tail[++tails] = $0 }
        END {
            for (i = 1; i <= programs; i++) {
                p = order[i]
                printf "   %-28s %3d passed", p, passed[p]
                if (disabled[p]) printf ", %d disabled", disabled[p]
                if (failed[p]) printf ", %d FAILED", failed[p]
                printf "  (%.0f s)\n", time[p]
            }
            for (i = 1; i <= bads; i++) { split(bad[i], b, " "); print "   FAILED: " substr(bad[i], length(b[1]) + 2) }
            for (i = 1; i <= tails; i++) print tail[i]
            for (i = 1; i <= bads; i++) { split(bad[i], b, " "); print b[1] > "/dev/stderr" }
        }' "$log" 2>"$log.failed"
    local number
    while read -r number; do
        echo "---- output of test #$number"
        grep "^$number: " "$log" | grep -v "^$number: *$" | tail -n 80
    done <"$log.failed"
    rm -f "$log.failed"
}

echo "== native suites"
run_tests native build/native-tests.log ctest --preset native -V || status=1
summarize build/native-tests.log

echo "== Windows suites under Wine in a virtual display, one Wine process per case (usually about 5 minutes;"
echo "   a first run also makes the Wine prefixes, and the cases are listed again after each rebuild)"
run_tests windows build/windows-tests.log xvfb-run -a -s '-screen 0 1280x1024x24' ctest --preset windows -V || status=1
summarize build/windows-tests.log

[ $status -eq 0 ] || echo "== some tests failed (whole logs: build/native-tests.log, build/windows-tests.log)"
exit $status
