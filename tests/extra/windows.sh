#!/usr/bin/env bash
# The Windows build, end to end: cross-compiles the DLLs and the host program (preset
# windows-i686), checks their export and import tables with the toolchain's objdump, and runs
# the host program's session under Wine. Fails on any mismatch.
#
# Wine runs in a prefix of its own, made for this run and removed afterwards, without a display
# and without asking anything (no Mono or Gecko installers); every step is bounded in time.
set -euo pipefail
cd "$(dirname "$0")/../.."

preset=windows-i686
bin=$PWD/build/$preset/bin

for tool in i686-w64-mingw32-g++ i686-w64-mingw32-objdump i686-w64-mingw32-nm wine wineboot \
  wineserver; do
  command -v "$tool" >/dev/null || {
    echo "windows: $tool not found; ./dev.sh setup installs it" >&2
    exit 1
  }
done

echo "windows: build ($preset)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

echo "windows: export and import tables"
bash windows/check_dll_tables.sh "$bin"

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=${HOME:-$work}
unset DISPLAY WAYLAND_DISPLAY FAXPAGE_HOST_FAULTS
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "windows: Wine prefix"
mkdir "$WINEPREFIX" "$work/files"
if ! timeout 300 wineboot --init </dev/null >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log"
  echo "windows: wineboot failed" >&2
  exit 1
fi

echo "windows: host program session under Wine"
# The session's files go to a folder of their own; the host program finds faxfilter.dll and
# faxhostkernel.dll beside itself.
cd "$work/files"
timeout 120 wine "$bin/faxpage-host.exe" session.fax </dev/null
