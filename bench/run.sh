#!/usr/bin/env bash
# Mirror benchmark: Twinnel (driven through its real window, reference host, loopback pyftpdlib) against
# lftp's "mirror -R" on the same server and tree. Three jobs each: (a) initial upload of the whole tree,
# (b) a re-mirror with nothing to do, (c) a re-mirror after 10 files changed.
# Prints wall times, host calls per file (from the host's call trace) and the ratios to lftp.
#   bench/run.sh [DIRS] [FILES_PER_DIR]        (default 20 x 100)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh
dirs=${1:-20}
files=${2:-100}

scripts/setup.sh
# BENCH_BUILD names an already configured Windows build folder to use instead of the preset's own.
build=${BENCH_BUILD:-$root/build/windows}
[ -n "${BENCH_BUILD:-}" ] || cmake --preset windows >/dev/null
cmake --build "$build" -j 2 --target Twinnel FtpApiHost drive >/dev/null
prefix=$build/wineprefix
out=${BENCH_OUT:-$root/bench/out}
rm -rf "$out"
mkdir -p "$out/twinnel"
# Twinnel's button and log list.
button=$(control_id twinnel kCmdTwinnel)
log_list=$(control_id twinnel kLstMsg)

display_start
scripts/ftp-fixture.sh start "$out/ftp"
cleanup() {
    scripts/ftp-fixture.sh stop "$out/ftp" || true
    # Let Wine's processes end before their display goes away; a run that broke off may have left
    # Twinnel or the host waiting, and those are ended.
    wine_end "$prefix" 20
    display_stop
    # The traces stay for a look at the calls; the trees are only bulk (BENCH_KEEP=1 keeps them).
    [ -n "${BENCH_KEEP:-}" ] || rm -rf "$out/tree" "$out/ftp/root" "$out/twinnel"
}
trap cleanup EXIT
{ read -r port; read -r user; read -r pass; read -r ftproot; } <"$out/ftp/server.txt"
mkdir -p "$ftproot/twinnel" "$ftproot/lftp"

echo "Building the tree: $dirs directories x $files files"
tree=$out/tree
for d in $(seq 1 "$dirs"); do
    mkdir -p "$tree/dir$d"
    for f in $(seq 1 "$files"); do
        printf 'file %s of directory %s\n' "$f" "$d" >"$tree/dir$d/file$f.txt"
    done
done
total=$((dirs * files))

wine_run "$prefix" "$build/Host/FtpApiHost.exe" /RegServer
# Twinnel reads Mirror.Ini from its own folder: a copy of the program gets the benchmark's settings.
cp "$build/PlugIns/Twinnel/Twinnel.exe" "$out/twinnel/"
printf '[Settings]\r\nLocalDir=%s\r\noptMirror=True\r\nHost=127.0.0.1\r\nPort=%s\r\nUsername=%s\r\nPassword=%s\r\nRemoteDir=/twinnel\r\nRecursive=1\r\nIgnoreDates=0\r\n' \
    "$(winpath "$tree")" "$port" "$user" "$pass" >"$out/twinnel/Mirror.Ini"

twinnel_job() {  # job name, "transfer" when files are to go -> prints "seconds calls transfer-seconds"
    local trace=$out/trace-$1.txt
    rm -f "$trace"
    # Twinnel logs these two lines around the host's transfer of its queue (only when something is
    # queued): the time between them is the transfer alone, the rest is starting, connecting and walking.
    local around=()
    [ "${2:-}" != transfer ] || around=(wait-line "$log_list" "Actual file transfer..." 1800000 wait-line "$log_list" "...done" 1800000)
    FTPAPIHOST_TRACE=$(winpath "$trace") wine_run "$prefix" "$out/twinnel/Twinnel.exe" &
    local log
    log=$(FTPAPIHOST_TRACE= wine_run "$prefix" "$build/tests/drivers/drive.exe" window "Quorvel - Twinnel!" 60000 \
        click "$button" "${around[@]}" wait-line "$log_list" "Quorvel resources freed" 1800000 close)
    wait
    local times
    times=($(printf '%s\n' "$log" | sed -n 's/^elapsed-ms: //p' | tr -d '\r'))
    local calls=0
    [ -f "$trace" ] && calls=$(wc -l <"$trace")
    local transfer=-
    [ ${#times[@]} -lt 3 ] || transfer=$(awk -v a="${times[0]}" -v b="${times[1]}" 'BEGIN { printf "%.2f", (b - a) / 1000 }')
    printf '%s %s %s\n' "$(awk -v ms="${times[-1]}" 'BEGIN { printf "%.2f", ms / 1000 }')" "$calls" "$transfer"
}

lftp_job() {
    local start end
    start=$(date +%s.%N)
    lftp -u "$user,$pass" -p "$port" 127.0.0.1 -e "set ftp:passive-mode on; mirror -R --only-newer $tree /lftp; quit" \
        >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

touch_files() {
    for d in $(seq 1 10); do
        printf 'changed %s\n' "$(date +%s%N)" >>"$tree/dir$(( (d - 1) % dirs + 1 ))/file$(( d * 7 % files + 1 )).txt"
    done
}

read -r t_a c_a x_a < <(twinnel_job a transfer)
l_a=$(lftp_job)
read -r t_b c_b x_b < <(twinnel_job b)
l_b=$(lftp_job)
sleep 1.1  # a changed file must carry a later second than its copy
touch_files
read -r t_c c_c x_c < <(twinnel_job c transfer)
l_c=$(lftp_job)

uploaded=$(find "$ftproot/twinnel" -type f | wc -l)
echo
echo "Tree: $total files in $dirs directories; Twinnel uploaded $uploaded files"
printf '%-34s %10s %12s %10s %12s %14s\n' job "Twinnel s" "of it xfer s" "lftp s" "Twinnel/lftp" "host calls/file"
for job in a b c; do
    case $job in
    a) name="(a) initial mirror"; t=$t_a; x=$x_a; l=$l_a; c=$c_a ;;
    b) name="(b) no-op re-mirror"; t=$t_b; x=$x_b; l=$l_b; c=$c_b ;;
    c) name="(c) re-mirror after 10 changes"; t=$t_c; x=$x_c; l=$l_c; c=$c_c ;;
    esac
    printf '%-34s %10s %12s %10s %12s %14s\n' "$name" "$t" "$x" "$l" \
        "$(awk -v t="$t" -v l="$l" 'BEGIN { if (l > 0) printf "%.2f", t / l; else print "-" }')" \
        "$(awk -v c="$c" -v n="$total" 'BEGIN { printf "%.2f", c / n }')"
done
echo "Twinnel s: from the click on its button to its last log line, host start-up and login included;"
echo "of it xfer s: the host's TransferQueue alone, between Twinnel's log lines around it."
