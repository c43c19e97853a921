#!/usr/bin/env bash
# ctest's emulator for the windows preset: wine-run.sh PREFIX PROGRAM [ARGS...].
# Runs PROGRAM under Wine in a project-local prefix, creating the prefix once (tests may start in parallel).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
prefix=$1
shift
export WINEPREFIX="$prefix"
# Unless the caller chose Wine's messages, its error messages are kept aside and shown only when the program
# fails: a run that ends with nothing printed (a program Wine could not start, a crash before the first line)
# is then still explained. A caller's own choice is shown as it comes.
aside_wine_messages=$([ -z "${WINEDEBUG:-}" ] && echo 1 || echo 0)
export WINEDEBUG="${WINEDEBUG:--all,err+all}"
# No Mono or Gecko download prompts: nothing here needs .NET or an HTML engine.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine_prefix_init "$prefix"

# The program writes into files that tail passes on, not into our own stdout and stderr: the wineserver and
# the services a run starts outlive it and keep open what they inherit, and a caller that reads our output
# (ctest, $(...)) would wait for them to end, seconds after each run.
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
wine_messages=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out" "$err" "$wine_messages"' EXIT
# A background job's stdin would be /dev/null: the program gets ours through fd 3.
exec 3<&0
wine "$@" <&3 3<&- >"$out" 2>"$err" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' INT TERM
tail -s 0.1 -n +1 -f --pid="$pid" "$out" &
tail -s 0.1 -n +1 -f --pid="$pid" "$err" |
    awk -v aside="$wine_messages" -v keep_aside="$aside_wine_messages" '
        keep_aside && /^[0-9a-f]+:(err|fixme|warn|trace):/ { print > aside; fflush(aside); next }
        /^(it looks like wine32 is missing|multiarch needs to be enabled|execute "dpkg --add-architecture|apt-get install wine32)/ { next }
        { print; fflush() }' >&2 &
status=0
wait "$pid" || status=$?
wait
if [ "$status" -ne 0 ]; then
    echo "wine-run: $(basename "$1") ended with status $status" >&2
    if [ -s "$wine_messages" ]; then
        echo "wine-run: Wine's last messages:" >&2
        tail -n 40 "$wine_messages" >&2
    fi
fi
exit "$status"
