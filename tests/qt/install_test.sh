#!/usr/bin/env bash
# Installs the build into a folder of its own and checks what a desktop needs: the program, a menu
# entry that starts it without arguments, and its icons.
# usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/tarnvel" ] || fail "no bin/tarnvel"
desktop="$prefix/share/applications/tarnvel.desktop"
[ -f "$desktop" ] || fail "no share/applications/tarnvel.desktop"
grep -qx 'Type=Application' "$desktop" || fail "not an application entry"
grep -qx 'Name=Tarnvel' "$desktop" || fail "no name"
grep -qx 'Exec=tarnvel' "$desktop" || fail "Exec must start tarnvel with no argument"
grep -qx 'Icon=tarnvel' "$desktop" || fail "no icon named"
[ -f "$prefix/share/icons/hicolor/scalable/apps/tarnvel.svg" ] || fail "no scalable icon"
for size in 48 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/tarnvel.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # PNG signature, then the IHDR width and height as 32-bit big-endian numbers
  header=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
  [ "${header:0:16}" = "89504e470d0a1a0a" ] || fail "${size}x${size} icon is no PNG"
  [ $((16#${header:32:8})) -eq "$size" ] && [ $((16#${header:40:8})) -eq "$size" ] || fail "${size}x${size} icon has another size"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
echo "ok: installed into a fresh prefix"
