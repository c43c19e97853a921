# Shared by the scripts (source it): Wine paths, prefixes and runs, a display of our own, the programs'
# control ids, the build with its progress shown. Needs bash; sets no shell options of its own.

lib_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The Windows path under Wine of a Linux path (Wine's Z: drive is /).
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

# A fresh random text of 2*N hex digits (default N=12): passwords of the test and demo servers.
random_hex() { head -c "${1:-12}" /dev/urandom | od -An -tx1 | tr -d ' \n'; }

# Waits until FILE exists, at most SECONDS (default 10); fails if it never does.
wait_for_file() {
    local file=$1 tenths=$((${2:-10} * 10))
    for _ in $(seq 1 "$tenths"); do
        [ -e "$file" ] && return 0
        sleep 0.1
    done
    [ -e "$file" ]
}

# The command line of a ctest fixture script: SCRIPT start|stop DIR. The script defines fixture_start DIR and
# fixture_stop DIR and ends with fixture_main "$@"; start first stops what an earlier run may have left.
fixture_main() {
    local cmd=$1 dir=$2
    case "$cmd" in
    start)
        "$0" stop "$dir" || true
        fixture_start "$dir"
        ;;
    stop)
        fixture_stop "$dir"
        ;;
    *)
        echo "usage: $0 start|stop DIR" >&2
        exit 2
        ;;
    esac
}

# The tests' FTP servers (ctest fixtures): a Python server started in the background, out of the test's
# session, with its output in DIR/server.log and its pid in DIR/server.pid; started once it wrote its info
# file DIR/server.txt (within 10 s), else its log is shown and the call fails.
#   fixture_server_start NAME DIR SCRIPT [ARGS...]      NAME says which server in the error ("FTP server")
fixture_server_start() {
    local name=$1 dir=$2
    shift 2
    setsid /usr/bin/python3 "$@" >"$dir/server.log" 2>&1 </dev/null &
    echo $! >"$dir/server.pid"
    wait_for_file "$dir/server.txt" 10 && return 0
    echo "$name did not start; log:" >&2
    cat "$dir/server.log" >&2
    return 1
}
# Ends the server fixture_server_start started in DIR, if it runs.
fixture_server_stop() {
    local dir=$1
    if [ -f "$dir/server.pid" ]; then
        kill "$(cat "$dir/server.pid")" 2>/dev/null || true
        rm -f "$dir/server.pid"
    fi
}

# Creates the Wine prefix PREFIX once; runs that start at the same time wait for the one that creates it.
wine_prefix_init() {
    local prefix=$1
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/system.reg" ]; then
            WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1 || true
            WINEPREFIX=$prefix wineserver -w
        fi
    ) 9>"$prefix.lock"
}

# Runs a Windows program in PREFIX: wine_run PREFIX PROGRAM [ARGS...] (see scripts/wine-run.sh).
wine_run() { "$lib_root/scripts/wine-run.sh" "$@"; }

# Lets the programs still running in PREFIX end within SECONDS, then ends those that did not.
# Only for a prefix of our own: it ends every Wine process in it.
wine_end() {
    local prefix=$1 seconds=${2:-10}
    WINEPREFIX=$prefix timeout "$seconds" wineserver -w 2>/dev/null || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
}

# Without a display, starts a virtual one on a free display number and exports DISPLAY; display_stop ends it.
display_pid=""
display_start() {
    [ -z "${DISPLAY:-}" ] || return 0
    local number_file
    number_file=$(mktemp)
    # Xvfb picks a free display number itself and writes it to fd 3 once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    display_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$number_file" ] && break
        sleep 0.1
    done
    local number
    number=$(tr -dc 0-9 <"$number_file")
    rm -f "$number_file"
    if [ -z "$number" ]; then
        echo "could not start a virtual display (Xvfb)" >&2
        display_stop
        return 1
    fi
    export DISPLAY=":$number"
}
display_stop() {
    [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true
    display_pid=""
}

# For a script that runs Windows programs in a Wine prefix of its own against a loopback FTP server of its
# own: starts a display when there is none and the server in DIR (see ftp-fixture.sh), and at the script's
# exit stops the server, lets what still runs in PREFIX end (before its display goes away) and stops the
# display. A script with more to clean up defines session_cleanup, which runs last.
#   session_start PREFIX DIR
session_start() {
    session_prefix=$1
    session_ftp=$2
    display_start
    "$lib_root/scripts/ftp-fixture.sh" start "$session_ftp"
    trap session_end EXIT
}
session_end() {
    "$lib_root/scripts/ftp-fixture.sh" stop "$session_ftp" || true
    wine_end "$session_prefix" 20
    display_stop
    if declare -F session_cleanup >/dev/null; then
        session_cleanup
    fi
}

# The number of a control id by its name in the program's own header, so the scripts drive the windows
# by the same names as the programs: control_id twinnel kCmdTwinnel.
control_id() {
    local header
    case "$1" in
    twinnel) header=$lib_root/PlugIns/Twinnel/win/ControlIds.h ;;
    flingpad) header=$lib_root/PlugIns/Flingpad/win/MainWindow.h ;;
    *) echo "control_id: no program $1" >&2; return 1 ;;
    esac
    local id
    id=$(sed -n "s/^.*constexpr int $2 = \([0-9][0-9]*\);.*$/\1/p" "$header")
    if [ -z "$id" ]; then
        echo "control_id: no $2 in $header" >&2
        return 1
    fi
    printf '%s' "$id"
}

# Configures and builds the preset's targets (all without any), saying what it does and how far it is.
# WHAT names it ("the Windows programs"); FIRST is how long a first build usually takes. The compiler's
# output goes to build/<preset>-build.log and is shown when the build fails.
#   build_preset PRESET WHAT FIRST [TARGET...]
build_preset() {
    local preset=$1 what=$2 first=$3
    shift 3
    local log=$lib_root/build/$preset-build.log start=$SECONDS
    mkdir -p "$lib_root/build"
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    if [ -f "$lib_root/build/$preset/CMakeCache.txt" ]; then
        echo "== building $what (only what changed)..."
    else
        echo "== building $what for the first time (usually about $first)..."
    fi
    # ccache, when there, makes rebuilds of a fresh tree short.
    if command -v ccache >/dev/null; then
        export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
        export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
    fi
    (cd "$lib_root" && cmake --preset "$preset" && cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}") \
        >"$log" 2>&1 &
    local build_pid=$!
    show_progress "$preset build" "$log" "$build_pid" "$start"
    if ! wait "$build_pid"; then
        grep -E 'error|Error' "$log" | head -n 40
        tail -n 60 "$log"
        echo "== the $preset build failed (whole log: $log)"
        return 1
    fi
    echo "== $preset build: $((SECONDS - start)) s"
}

# While PID runs, turns the progress in LOG (make's "[ 42%] Building ..." lines, ctest's "12/84 Test #12: ..." lines)
# into a line each tenth of the way: show_progress NAME LOG PID START
show_progress() {
    local name=$1 log=$2 pid=$3 start=$4 shown=-1 percent line
    while IFS= read -r line; do
        # "Built target" lines come from an up-to-date build too: only work done counts.
        if [[ $line =~ ^\[\ *([0-9]+)%\]\ (Building|Linking) ]]; then
            percent=${BASH_REMATCH[1]}
        elif [[ $line =~ ^\ *([0-9]+)/([0-9]+)\ Test\ + ]]; then
            percent=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
        else
            continue
        fi
        if [ $((percent / 10)) -gt "$shown" ]; then
            shown=$((percent / 10))
            echo "   $name: $percent% after $((SECONDS - start)) s"
        fi
    done < <(tail -s 0.5 -n +1 -f --pid="$pid" "$log" 2>/dev/null)
}
