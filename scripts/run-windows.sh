#!/usr/bin/env bash
# Starts the Windows program, build/win32/bin/Tarnvel.exe: directly on Windows, under Wine elsewhere, in
# a prefix of its own (build/win32/wine-run, made on first use) so that ~/.wine stays as it was.
# Returns when the window is closed.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=build/win32/bin/Tarnvel.exe
case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*) exec "$exe" ;;
esac
export WINEPREFIX="$PWD/build/win32/wine-run" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$WINEPREFIX" ]; then
  echo "run-windows: making the Wine prefix $WINEPREFIX (once)"
  wineboot --init >/dev/null 2>&1
fi
echo "run-windows: starting $exe under Wine on $DISPLAY; drop DNS files on its window, close it to end"
wine "$exe"
