#!/usr/bin/env bash
# The main job: builds what is missing, registers the reference host in the project's Wine prefix, starts a
# loopback FTP server with a demo account and an empty folder, makes a small local tree and starts Twinnel
# (or Flingpad with "scripts/demo.sh flingpad"). With a display the window opens for you; without one the
# script drives the window itself and prints what happened.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=${1:-twinnel}
case "$program" in twinnel|flingpad) ;; *) echo "usage: $0 [twinnel|flingpad]" >&2; exit 2 ;; esac

scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target Twinnel Flingpad FtpApiHost drive dragsource >/dev/null

build=$root/build/windows
prefix=$build/wineprefix
demo=$root/build/demo
mkdir -p "$demo"
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
wine_run() { "$root/scripts/wine-run.sh" "$prefix" "$@"; }

# Without a display, one of our own, so the window can be shown and driven.
headless=0
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    Xvfb :77 -screen 0 1280x1024x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=:77
    sleep 1
fi

wine_run "$build/Host/FtpApiHost.exe" /RegServer

# The demo account's password is made once per machine, never written into the tree.
[ -f "$demo/password" ] || head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$demo/password"
password=$(cat "$demo/password")
port=2121
mkdir -p "$demo/ftp-root"
rm -f "$demo/server.txt"
/usr/bin/python3 scripts/ftp-server.py "$demo/ftp-root" demo "$password" "$demo/server.txt" "$port" \
    >"$demo/server.log" 2>&1 &
server_pid=$!
cleanup() {
    kill "$server_pid" 2>/dev/null || true
    # Let Wine's processes end before their display goes away.
    # The drop window leaves the host running with its queue, as it should; a headless demo ends it here.
    if [ -n "${xvfb_pid:-}" ]; then
        WINEPREFIX=$prefix timeout 10 wineserver -w 2>/dev/null || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        kill "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
for _ in $(seq 1 50); do [ -f "$demo/server.txt" ] && break; sleep 0.1; done
[ -f "$demo/server.txt" ] || { echo "the demo FTP server did not start:"; cat "$demo/server.log"; exit 1; }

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
        wine_run "$build/PlugIns/Twinnel/Twinnel.exe"
    else
        wine_run "$build/PlugIns/Twinnel/Twinnel.exe" &
        # Control ids of the mirror window: see PlugIns/Twinnel/win/ControlIds.h.
        wine_run "$build/tests/drivers/drive.exe" window "Quorvel - Twinnel!" click 1017 \
            wait-line 1016 "Quorvel resources freed" 600000 list 1016 shot "$(winpath "$demo/twinnel.bmp")" close \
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
        wine_run "$build/PlugIns/Flingpad/Flingpad.exe"
    else
        wine_run "$build/PlugIns/Flingpad/Flingpad.exe" &
        rm -f "$demo/downloads/sample.bin"
        echo "Dragging the link onto the window, then pressing Go (control ids: PlugIns/Flingpad/win/MainWindow.h)"
        wine_run "$build/tests/drivers/dragsource.exe" "Flingpad!" "$link" | sed 's/^/  /'
        wine_run "$build/tests/drivers/drive.exe" window "Flingpad!" click 102
        for _ in $(seq 1 100); do [ -f "$demo/downloads/sample.bin" ] && break; sleep 0.2; done
        wine_run "$build/tests/drivers/drive.exe" window "Flingpad!" shot "$(winpath "$demo/flingpad.bmp")" close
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
