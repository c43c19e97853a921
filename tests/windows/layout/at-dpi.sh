#!/usr/bin/env bash
# at-dpi.sh PREFIX DPI PROGRAM [ARGS...]: runs PROGRAM under Wine in PREFIX with the screen at DPI
# (the user's LogPixels, read by each program as it starts).
set -euo pipefail
prefix=$1
dpi=$2
shift 2
run="$(dirname "$0")/../../../scripts/wine-run.sh"
"$run" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
LAYOUT_DPI=$dpi exec "$run" "$prefix" "$@"
