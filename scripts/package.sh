#!/usr/bin/env bash
# Builds the Windows user's installer, dist/Twinnel-Flingpad-<version>-x64.msi, from the Release build with
# Debian's wixl: the two plug-ins, the FTP.API host (and its in-process helper when the build has one), a
# readme and Start-menu shortcuts, installed per user without administrator rights.
#
#   scripts/package.sh                       builds the windows preset's programs, then the package in dist/
#   scripts/package.sh --build-dir DIR --out DIR [--version V]
#                                            packages an existing build; --version makes a package of another
#                                            version from the same programs (the tests' older package to upgrade)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_dir=""
out_dir="$root/dist"
version=""
while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --out) out_dir=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--out DIR] [--version V]" >&2; exit 2 ;;
    esac
done

# The programs' version resources are the one place the version is written; they must agree.
resource_version() {
    sed -n 's/^[[:space:]]*VALUE "ProductVersion", "\([^"]*\)".*/\1/p' "$1"
}
program_version=""
for rc in PlugIns/Twinnel/win/Twinnel.rc PlugIns/Flingpad/win/Flingpad.rc Host/FtpApiHost.rc; do
    v=$(resource_version "$root/$rc")
    if [ -z "$v" ] || { [ -n "$program_version" ] && [ "$v" != "$program_version" ]; }; then
        echo "package: $rc gives product version '$v', the others '$program_version'" >&2
        exit 1
    fi
    program_version=$v
done
version=${version:-$program_version}

if [ -z "$build_dir" ]; then
    "$root/scripts/setup.sh"
    . "$root/scripts/lib.sh"
    build_preset windows "the Windows programs (MinGW-w64)" "2 minutes" Twinnel Flingpad FtpApiHost >&2
    build_dir="$root/build/windows"
fi
build_dir=$(cd "$build_dir" && pwd)
for exe in PlugIns/Twinnel/Twinnel.exe PlugIns/Flingpad/Flingpad.exe Host/FtpApiHost.exe; do
    [ -f "$build_dir/$exe" ] || { echo "package: $build_dir/$exe is missing" >&2; exit 1; }
done

# The host's class id, as the host registers it.
host_clsid=$(sed -n 's/.*kClsidText\[\] = L"\({[0-9A-Fa-f-]*}\)".*/\1/p' "$root/Host/FtpApiObject.h")
[ -n "$host_clsid" ] || { echo "package: no kClsidText in Host/FtpApiObject.h" >&2; exit 1; }

# One upgrade code for ever, so that any newer version replaces an older one in place; one product code per
# version, so that a rebuilt package of the same version is the same product.
upgrade_code="F93D7519-0FDF-455B-8FF0-21CBF4386596"
product_code=$(python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.UUID(sys.argv[1]), "Twinnel-Flingpad " + sys.argv[2])).upper())' "$upgrade_code" "$version")
defines=(-D "Version=$version" -D "BuildDir=${build_dir#/}" -D "HostClsid=$host_clsid"
         -D "UpgradeCode=$upgrade_code" -D "ProductCode=$product_code")

# The host's in-process helper, registered by "FtpApiHost.exe /RegServer" beside the host's own class.
client_clsid="{6281F446-6362-4E5E-888B-4E0FA46CDBEF}"  # its class id, exactly as /RegServer writes it: "{...}"
client_threading="Both"  # the ThreadingModel value /RegServer writes under its InprocServer32
if [ -f "$build_dir/Host/FtpApiClient.dll" ]; then
    if [ -z "$client_clsid" ]; then
        echo "package: the build has Host/FtpApiClient.dll; set client_clsid in $0 to its class id" >&2
        exit 1
    fi
    defines+=(-D "FtpApiClientClsid=$client_clsid" -D "FtpApiClientThreading=$client_threading")
fi

mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
# Notepad's line ends for the readme.
readme="$out_dir/README.txt.crlf"
sed 's/$/\r/' "$root/packaging/README.txt" >"$readme"
defines+=(-D "Readme=${readme#/}")
msi="$out_dir/Twinnel-Flingpad-$version-x64.msi"
# wixl looks up sources relative to the working folder only.
(cd / && wixl -a x64 "${defines[@]}" -o "$msi.tmp" "$root/packaging/Twinnel-Flingpad.wxs")
mv "$msi.tmp" "$msi"
rm -f "$readme"
echo "$msi"
