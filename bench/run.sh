#!/usr/bin/env bash
# Mirror benchmark: Twinnel (driven through its real window, reference host, loopback pyftpdlib) against
# lftp's "mirror -R" on the same server and tree, with the host's in-process helper (FtpApiClient.dll) on
# and switched off (FTPAPIHOST_CLIENT_HELPER=0, standard marshaling). Three jobs per tree: (a) initial
# upload of the whole tree, (b) a re-mirror with nothing to do, (c) a re-mirror after 10 files changed;
# several tree sizes, to show how the cost grows. Then Flingpad's drop-to-queued time, helper on and off.
# Prints wall times (min / median over the runs), host calls per file (every call the client made, from
# the call trace), host round trips per file (calls that reached the host's process), the ratios to lftp
# and whether the goals are met. Numbers on a shared machine are noisy: say what else was running.
#   bench/run.sh [DIRS...]        directories of FILES files each (default: 5 20 40); "drops": Flingpad only
#   BENCH_FILES=100 BENCH_RUNS=1 BENCH_DROPS=6
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(5 20 40)
[ "${sizes[*]}" != drops ] || sizes=()
files=${BENCH_FILES:-100}
runs=${BENCH_RUNS:-1}
drops=${BENCH_DROPS:-6}

scripts/setup.sh
# BENCH_BUILD names an already configured Windows build folder to use instead of the preset's own.
build=${BENCH_BUILD:-$root/build/windows}
[ -n "${BENCH_BUILD:-}" ] || cmake --preset windows >/dev/null
cmake --build "$build" -j 2 --target Twinnel Flingpad FtpApiHost FtpApiClient drive dragsource >/dev/null
# A Wine prefix of its own: the test suites' prefix may be in use, and every job waits for its Wine to settle.
prefix=${BENCH_PREFIX:-$build/bench-wineprefix}
out=${BENCH_OUT:-$root/bench/out}
rm -rf "$out"
mkdir -p "$out"
results=$out/results.txt
: >"$results"
# Twinnel's button and log list.
button=$(control_id twinnel kCmdTwinnel)
log_list=$(control_id twinnel kLstMsg)
# Each job starts its own host: the one before must be gone, or the next client would reach it.
wine_settle() { WINEPREFIX=$prefix timeout 30 wineserver -w 2>/dev/null || true; }

# A run that broke off may have left Twinnel, Flingpad or the host waiting: the session's end ends those.
session_cleanup() {
    # The traces stay for a look at the calls; the trees are only bulk (BENCH_KEEP=1 keeps them).
    [ -n "${BENCH_KEEP:-}" ] || rm -rf "$out/tree" "$out/ftp/root" "$out"/twinnel-* "$out"/flingpad-*
}
session_start "$prefix" "$out/ftp"
{ read -r port; read -r user; read -r pass; read -r ftproot; } <"$out/ftp/server.txt"

wine_run "$prefix" "$build/Host/FtpApiHost.exe" /RegServer
tree=$out/tree
modes=(on off)
# Twinnel reads Mirror.Ini from its own folder: a copy of the program per mode gets its own remote folder.
for mode in "${modes[@]}"; do
    mkdir -p "$out/twinnel-$mode"
    cp "$build/PlugIns/Twinnel/Twinnel.exe" "$out/twinnel-$mode/"
    printf '[Settings]\r\nLocalDir=%s\r\noptMirror=True\r\nHost=127.0.0.1\r\nPort=%s\r\nUsername=%s\r\nPassword=%s\r\nRemoteDir=/twinnel-%s\r\nRecursive=1\r\nIgnoreDates=0\r\n' \
        "$(winpath "$tree")" "$port" "$user" "$pass" "$mode" >"$out/twinnel-$mode/Mirror.Ini"
done
helper_env() { [ "$1" = on ] && echo "FTPAPIHOST_CLIENT_HELPER=" || echo "FTPAPIHOST_CLIENT_HELPER=0"; }

twinnel_job() {  # size job mode ["transfer"] -> appends "size job mode seconds calls trips xfer" to results
    local size=$1 job=$2 mode=$3
    local trace=$out/trace-$size-$job-$mode.txt trips=$out/trips-$size-$job-$mode.txt
    rm -f "$trace" "$trips"
    # Twinnel logs these two lines around the host's transfer of its queue (only when something is
    # queued): the time between them is the transfer alone, the rest is starting, connecting and walking.
    local around=()
    [ "${4:-}" != transfer ] || around=(wait-line "$log_list" "Actual file transfer..." 1800000 wait-line "$log_list" "...done" 1800000)
    env "$(helper_env "$mode")" FTPAPIHOST_TRACE="$(winpath "$trace")" FTPAPIHOST_ROUNDTRIPS="$(winpath "$trips")" \
        "$root/scripts/wine-run.sh" "$prefix" "$out/twinnel-$mode/Twinnel.exe" &
    local program=$!
    local log
    log=$(FTPAPIHOST_TRACE= wine_run "$prefix" "$build/tests/drivers/drive.exe" window "Quorvel - Twinnel!" 60000 click "$button" \
        "${around[@]}" wait-line "$log_list" "Quorvel resources freed" 1800000 close)
    wait "$program"
    wine_settle
    local times
    times=($(printf '%s\n' "$log" | sed -n 's/^elapsed-ms: //p' | tr -d '\r'))
    local calls=0 trip=0
    [ -f "$trace" ] && calls=$(wc -l <"$trace")
    [ -f "$trips" ] && trip=$(wc -l <"$trips")
    local transfer=-
    [ ${#times[@]} -lt 3 ] || transfer=$(awk -v a="${times[0]}" -v b="${times[1]}" 'BEGIN { printf "%.2f", (b - a) / 1000 }')
    printf '%s %s %s %s %s %s %s\n' "$size" "$job" "$mode" \
        "$(awk -v ms="${times[-1]}" 'BEGIN { printf "%.2f", ms / 1000 }')" "$calls" "$trip" "$transfer" >>"$results"
}

lftp_job() {  # size job
    local start end
    start=$(date +%s.%N)
    lftp -u "$user,$pass" -p "$port" 127.0.0.1 -e "set ftp:passive-mode on; mirror -R --only-newer $tree /lftp; quit" \
        >/dev/null 2>&1
    end=$(date +%s.%N)
    printf '%s %s lftp %s - - -\n' "$1" "$2" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')" >>"$results"
}

touch_files() {  # dirs
    for d in $(seq 1 10); do
        printf 'changed %s\n' "$(date +%s%N)" >>"$tree/dir$(((d - 1) % $1 + 1))/file$((d * 7 % files + 1)).txt"
    done
}

for run in $(seq 1 "$runs"); do
    for dirs in ${sizes[@]+"${sizes[@]}"}; do
        size="${dirs}x$files"
        echo "Run $run: $dirs directories x $files files"
        rm -rf "$tree" "$ftproot"/twinnel-* "$ftproot/lftp"
        for d in $(seq 1 "$dirs"); do
            mkdir -p "$tree/dir$d"
            for f in $(seq 1 "$files"); do
                printf 'file %s of directory %s\n' "$f" "$d" >"$tree/dir$d/file$f.txt"
            done
        done
        mkdir -p "$ftproot/lftp" "$ftproot/twinnel-on" "$ftproot/twinnel-off"
        for mode in "${modes[@]}"; do twinnel_job "$size" a "$mode" transfer; done
        lftp_job "$size" a
        for mode in "${modes[@]}"; do twinnel_job "$size" b "$mode"; done
        lftp_job "$size" b
        sleep 1.1 # a changed file must carry a later second than its copy
        touch_files "$dirs"
        for mode in "${modes[@]}"; do twinnel_job "$size" c "$mode" transfer; done
        lftp_job "$size" c
        for mode in "${modes[@]}"; do
            n=$(find "$ftproot/twinnel-$mode" -type f | wc -l)
            [ "$n" -eq $((dirs * files)) ] || echo "  Twinnel (helper $mode) uploaded $n files, not $((dirs * files))"
        done
    done
done

# Flingpad: a link dropped onto its window, timed twice: from the release of the mouse button to the end
# of the drop (OLE's drag loop and Flingpad's reading of the dropped data included), and from the arrival
# of the drop's first host call to the arrival of its AddToQueue (the host's round trip log). The first
# drop of each mode also starts the host and is left out.
printf 'dropped\n' >"$ftproot/drop.bin"
for mode in "${modes[@]}"; do
    mkdir -p "$out/flingpad-$mode/downloads"
    cp "$build/PlugIns/Flingpad/Flingpad.exe" "$out/flingpad-$mode/"
    printf '[Settings]\r\nDownloadDir=%s\r\n' "$(winpath "$out/flingpad-$mode/downloads")" >"$out/flingpad-$mode/Drag.ini"
    env "$(helper_env "$mode")" FTPAPIHOST_ROUNDTRIPS="$(winpath "$out/trips-drop-$mode.txt")" \
        "$root/scripts/wine-run.sh" "$prefix" "$out/flingpad-$mode/Flingpad.exe" &
    program=$!
    for i in $(seq 0 "$drops"); do
        ms=$(wine_run "$prefix" "$build/tests/drivers/dragsource.exe" -time "Flingpad!" "ftp://$user:$pass@127.0.0.1:$port/drop.bin" |
            sed -n 's/^drop-ms: //p' | tr -d '\r')
        [ "$i" -eq 0 ] || printf 'drop drop %s %s - - -\n' "$mode" "${ms:--1}" >>"$results"
        sleep 0.5 # the host draws its queue meanwhile, as it would between a person's drops
    done
    wine_run "$prefix" "$build/tests/drivers/drive.exe" window "Flingpad!" close >/dev/null
    wait "$program"
    # Flingpad showed the host's window, and a shown host outlives its clients: it is ended here (the
    # prefix is the benchmark's own), or the next mode's Flingpad would reach it.
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    wine_settle
    # Each drop's calls: GetCurrentDir (Flingpad's probe), SeparateURLComponents, ..., AddToQueue.
    awk -v m="$mode" '$2 == "SeparateURLComponents" { start = previous } $2 == "AddToQueue" && start {
        if (n++) printf "calls drop %s %.1f - - -\n", m, ($1 - start) / 1000 } { previous = $1 }' \
        "$out/trips-drop-$mode.txt" >>"$results"
done

# min / median of a column over the runs of one (size, job, mode)
stat() {  # size job mode column
    awk -v s="$1" -v j="$2" -v m="$3" -v c="$4" '$1 == s && $2 == j && $3 == m && $c != "-" { print $c }' "$results" |
        sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "- -"; exit } printf "%s %s\n", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
ratio() { awk -v t="$1" -v l="$2" 'BEGIN { if (l > 0 && t != "-") printf "%.1f", t / l; else print "-" }'; }
per_file() { awk -v c="$1" -v n="$2" 'BEGIN { if (c != "-") printf "%.2f", c / n; else print "-" }'; }

echo
echo "Twinnel against lftp mirror -R, $runs run(s) each; seconds as min / median"
printf '%-10s %-26s %-7s %15s %8s %8s %8s %11s %11s\n' tree job helper "Twinnel s" "xfer s" "lftp s" \
    "ratio" "calls/file" "trips/file"
for dirs in ${sizes[@]+"${sizes[@]}"}; do
    size="${dirs}x$files"
    total=$((dirs * files))
    for job in a b c; do
        case $job in
        a) name="(a) initial mirror" ;;
        b) name="(b) no-op re-mirror" ;;
        c) name="(c) after 10 changes" ;;
        esac
        read -r lmin lmed < <(stat "$size" "$job" lftp 4)
        for mode in "${modes[@]}"; do
            read -r tmin tmed < <(stat "$size" "$job" "$mode" 4)
            read -r _ xmed < <(stat "$size" "$job" "$mode" 7)
            read -r _ cmed < <(stat "$size" "$job" "$mode" 5)
            read -r _ rmed < <(stat "$size" "$job" "$mode" 6)
            printf '%-10s %-26s %-7s %15s %8s %8s %8s %11s %11s\n' "$dirs x $files" "$name" "$mode" \
                "$tmin / $tmed" "$xmed" "$lmed" "$(ratio "$tmed" "$lmed")x" "$(per_file "$cmed" "$total")" \
                "$(per_file "$rmed" "$total")"
        done
    done
done
echo "Twinnel s: from the click on its button to its last log line, host start-up and login included;"
echo "xfer s: the host's TransferQueue alone; ratio: median Twinnel / median lftp; calls/file: calls the"
echo "client made (host call trace); trips/file: calls that reached the host's process."
echo
read -r don_min don_med < <(stat drop drop on 4)
read -r doff_min doff_med < <(stat drop drop off 4)
read -r con_min con_med < <(stat calls drop on 4)
read -r coff_min coff_med < <(stat calls drop off 4)
echo "Flingpad drop-to-queued ms, min / median of $drops drops:"
echo "  mouse release to end of drop:            helper on $don_min / $don_med, off $doff_min / $doff_med"
echo "  first host call of the drop to queueing: helper on $con_min / $con_med, off $coff_min / $coff_med"

echo
echo "Goals (helper on, medians):"
goal() {  # text value limit [under]
    awk -v t="$1" -v v="$2" -v l="$3" -v u="${4:-}" 'BEGIN {
        ok = v != "-" && (u ? v + 0 < l + 0 : v + 0 <= l + 0)
        printf "  %-56s %8s  (goal %s %s)  %s\n", t, v, u ? "under" : "at most", l, ok ? "met" : "MISSED" }'
}
if printf '%s\n' ${sizes[@]+"${sizes[@]}"} | grep -qx 20; then
    read -r _ t < <(stat "20x$files" b on 4)
    read -r _ l < <(stat "20x$files" b lftp 4)
    goal "no-op re-mirror of 20 x $files, times lftp" "$(ratio "$t" "$l")" 10
    read -r _ r < <(stat "20x$files" b on 6)
    goal "no-op re-mirror of 20 x $files, host round trips per file" "$(per_file "$r" $((20 * files)))" 0.2
    read -r _ t < <(stat "20x$files" a on 4)
    read -r _ l < <(stat "20x$files" a lftp 4)
    goal "initial mirror of 20 x $files, times lftp" "$(ratio "$t" "$l")" 3
fi
goal "Flingpad drop-to-queued, mouse release to end of drop, ms" "$don_med" 15 under
goal "Flingpad drop-to-queued, first host call to queueing, ms" "$con_med" 15 under
