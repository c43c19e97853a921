#!/usr/bin/env bash
# The main job: builds what is missing, registers the reference host in the project's Wine prefix, starts a
# loopback FTP server with a demo account and an empty folder, makes a small local tree and starts Twinnel
# (or Flingpad with "scripts/demo.sh flingpad"). With a display the window opens for you; without one the
# script drives the window itself and prints what happened.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh
program=${1:-twinnel}
case "$program" in twinnel|flingpad) ;; *) echo "usage: $0 [twinnel|flingpad]" >&2; exit 2 ;; esac

scripts/setup.sh
build_preset windows "the Windows programs (MinGW-w64)" "2 minutes" Twinnel Flingpad FtpApiHost drive dragsource

build=$root/build/windows
prefix=$build/wineprefix
demo=$root/build/demo
mkdir -p "$demo"

headless=0
cleanup() {
    [ -z "${server_pid:-}" ] || kill "$server_pid" 2>/dev/null || true
    # Let Wine's processes end before their display goes away.
    # The drop window leaves the host running with its queue, as it should; a headless demo ends it here.
    if [ $headless -eq 1 ]; then
        wine_end "$prefix" 10
        display_stop
    fi
}
trap cleanup EXIT

# Without a display, one of our own, so the window can be shown and driven.
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    display_start
fi

if [ ! -f "$prefix/system.reg" ]; then
    echo "Making the Wine prefix $prefix (first time: about half a minute)..."
fi
wine_run "$prefix" "$build/Host/FtpApiHost.exe" /RegServer

# The demo account's password is made once per machine, never written into the tree.
[ -f "$demo/password" ] || random_hex 9 >"$demo/password"
password=$(cat "$demo/password")
port=2121
mkdir -p "$demo/ftp-root"
rm -f "$demo/server.txt"
/usr/bin/python3 scripts/ftp-server.py "$demo/ftp-root" demo "$password" "$demo/server.txt" "$port" \
    >"$demo/server.log" 2>&1 &
server_pid=$!
wait_for_file "$demo/server.txt" 5 || { echo "the demo FTP server did not start:"; cat "$demo/server.log"; exit 1; }

if [ "$program" = twinnel ]; then
    # A small local tree to mirror.
    if [ ! -d "$demo/local" ]; then
        mkdir -p "$demo/local/images" "$demo/local/docs/old"
        echo "<h1>Hello from Twinnel</h1>" >"$demo/local/index.html"
        echo "body { color: navy; }" >"$demo/local/style.css"
        head -c 20000 /dev/urandom >"$demo/local/images/logo.bin"
        echo "notes" >"$demo/local/docs/readme.txt"
        echo "older notes" >"$demo/local/docs/old/history.txt"
    fi
    ini=$build/PlugIns/Twinnel/Mirror.Ini
    if [ ! -f "$ini" ]; then
        # A plain password here; Twinnel stores it protected when its window closes.
        printf '[Settings]\r\nLocalDir=%s\r\noptMirror=True\r\nHost=127.0.0.1\r\nPort=%s\r\nUsername=demo\r\nPassword=%s\r\nRemoteDir=/\r\nRecursive=1\r\nIgnoreDates=0\r\n' \
            "$(winpath "$demo/local")" "$port" "$password" >"$ini"
    fi
    echo "Demo FTP server: host 127.0.0.1, port $port, user demo, password $password (folder $demo/ftp-root)"
    echo "Local demo tree: $demo/local ($(winpath "$demo/local"))"
    if [ $headless -eq 0 ]; then
        echo "Starting Twinnel: press \"Mirror NOW!\"."
        wine_run "$prefix" "$build/PlugIns/Twinnel/Twinnel.exe"
    else
        wine_run "$prefix" "$build/PlugIns/Twinnel/Twinnel.exe" &
        button=$(control_id twinnel kCmdTwinnel)
        log_list=$(control_id twinnel kLstMsg)
        wine_run "$prefix" "$build/tests/drivers/drive.exe" window "Quorvel - Twinnel!" click "$button" \
            wait-line "$log_list" "Quorvel resources freed" 600000 list "$log_list" shot "$(winpath "$demo/twinnel.bmp")" close \
            | sed 's/^/  log: /'
        convert "$demo/twinnel.bmp" "$demo/twinnel.png" 2>/dev/null && rm -f "$demo/twinnel.bmp"
        echo "Remote tree after the mirror:"
        (cd "$demo/ftp-root" && find . -mindepth 1 | sort | sed 's/^/  /')
        echo "Screenshot: $demo/twinnel.png"
    fi
else
    mkdir -p "$demo/ftp-root/files" "$demo/downloads"
    [ -f "$demo/ftp-root/files/sample.bin" ] || head -c 100000 /dev/urandom >"$demo/ftp-root/files/sample.bin"
    ini=$build/PlugIns/Flingpad/Drag.ini
    [ -f "$ini" ] || printf '[Settings]\r\nDownloadDir=%s\r\n' "$(winpath "$demo/downloads")" >"$ini"
    link="ftp://demo:$password@127.0.0.1:$port/files/sample.bin"
    echo "Download link to drag onto the Flingpad window: $link"
    echo "Downloads land in $demo/downloads"
    if [ $headless -eq 0 ]; then
        wine_run "$prefix" "$build/PlugIns/Flingpad/Flingpad.exe"
    else
        wine_run "$prefix" "$build/PlugIns/Flingpad/Flingpad.exe" &
        rm -f "$demo/downloads/sample.bin"
        echo "Dragging the link onto the window, then pressing Go"
        wine_run "$prefix" "$build/tests/drivers/dragsource.exe" "Flingpad!" "$link" | sed 's/^/  /'
        wine_run "$prefix" "$build/tests/drivers/drive.exe" window "Flingpad!" click "$(control_id flingpad kCmdGoId)"
        wait_for_file "$demo/downloads/sample.bin" 20 || true
        wine_run "$prefix" "$build/tests/drivers/drive.exe" window "Flingpad!" shot "$(winpath "$demo/flingpad.bmp")" close
        convert "$demo/flingpad.bmp" "$demo/flingpad.png" 2>/dev/null && rm -f "$demo/flingpad.bmp"
        if cmp -s "$demo/downloads/sample.bin" "$demo/ftp-root/files/sample.bin"; then
            echo "Downloaded: $demo/downloads/sample.bin ($(stat -c %s "$demo/downloads/sample.bin") bytes, same as on the server)"
        else
            echo "The link did not arrive in $demo/downloads"
            exit 1
        fi
        echo "Screenshot: $demo/flingpad.png"
    fi
fi
