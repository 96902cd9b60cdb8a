#!/usr/bin/env bash
# Installs the build into a folder of its own and checks what a desktop needs: both programs, running
# from there, their manual pages, a menu entry that starts the window without arguments and offers it no
# file type, its icons, and the copyright and changelog.
# usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/tarnvel" ] || fail "no bin/tarnvel"
[ -x "$prefix/bin/tarnvel-cli" ] || fail "no bin/tarnvel-cli"
case $("$prefix/bin/tarnvel-cli" --version) in "tarnvel-cli "[0-9]*) ;; *) fail "the installed tarnvel-cli does not run" ;; esac
pages=0
for page in "$source"/man/*.1; do
  installed="$prefix/share/man/man1/$(basename "$page").gz"
  [ -f "$installed" ] || fail "no share/man/man1/$(basename "$page").gz"
  gzip -dc "$installed" | cmp -s - "$page" || fail "$installed is not man/$(basename "$page")"
  pages=$((pages + 1))
done
[ "$pages" -gt 0 ] && [ -f "$prefix/share/man/man1/tarnvel.1.gz" ] || fail "no manual page of the window"
for doc in copyright changelog.gz; do
  [ -f "$prefix/share/doc/tarnvel/$doc" ] || fail "no share/doc/tarnvel/$doc"
done
desktop="$prefix/share/applications/tarnvel.desktop"
[ -f "$desktop" ] || fail "no share/applications/tarnvel.desktop"
grep -qx 'Type=Application' "$desktop" || fail "not an application entry"
grep -qx 'Name=Tarnvel' "$desktop" || fail "no name"
grep -qx 'Exec=tarnvel' "$desktop" || fail "Exec must start tarnvel with no argument"
grep -qx 'Icon=tarnvel' "$desktop" || fail "no icon named"
if grep -q '^MimeType=' "$desktop"; then fail "a MIME type: the window opens no file it is started with"; fi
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
