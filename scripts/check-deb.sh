#!/usr/bin/env bash
# Checks a built Debian package of Tarnvel as a user gets it: its files and dependencies, then its
# programs run from the package's files alone, unpacked into a scratch root (dpkg-deb -x): tarnvel-cli
# --version, a repair, and the window opened on Qt's offscreen platform.
# usage: check-deb.sh TARNVEL.deb
set -euo pipefail
deb=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's#^\./#/#' > "$scratch/contents"
for path in /usr/bin/tarnvel /usr/bin/tarnvel-cli /usr/share/man/man1/tarnvel.1.gz \
            /usr/share/applications/tarnvel.desktop /usr/share/icons/hicolor/scalable/apps/tarnvel.svg \
            /usr/share/icons/hicolor/48x48/apps/tarnvel.png /usr/share/icons/hicolor/128x128/apps/tarnvel.png \
            /usr/share/icons/hicolor/256x256/apps/tarnvel.png \
            /usr/share/doc/tarnvel/copyright /usr/share/doc/tarnvel/changelog.gz; do
  grep -qx "$path" "$scratch/contents" || fail "$deb has no $path"
done
for page in man/*.1; do
  grep -qx "/usr/share/man/man1/$(basename "$page").gz" "$scratch/contents" || fail "$deb has no page for $page"
done
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *libqt6widgets6*) ;; *) fail "Depends does not pull in Qt 6 Widgets: $depends" ;; esac
case $depends in *fonts-symbola*) ;; *) fail "Depends does not pull in the font of the window's marks: $depends" ;; esac

root=$scratch/root
dpkg-deb -x "$deb" "$root"
grep -q '^MimeType=' "$root/usr/share/applications/tarnvel.desktop" && fail "the .desktop file names a MIME type"

version=$("$root/usr/bin/tarnvel-cli" --version)
[ "$version" = "tarnvel-cli $(dpkg-deb -f "$deb" Version)" ] || fail "tarnvel-cli --version says '$version'"

printf '1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\nnot a record\r\n3 9.9.9.9 *\r\n' > "$scratch/hosts.txt"
(cd "$scratch" && "$root/usr/bin/tarnvel-cli" hosts.txt > cli.log) || fail "tarnvel-cli ended with status $?"
printf '1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n' | cmp -s - "$scratch/hosts.txt" ||
  fail "tarnvel-cli did not repair the file: $(od -c "$scratch/hosts.txt" | head -3)"

# The window: still running after 3 s means it opened and waits for drops; without a window it ends at once.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/tarnvel" > "$scratch/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "the window ended by itself with status $status: $(cat "$scratch/window.log")"

echo "ok: $(basename "$deb"): contents and Depends as wanted; from its unpacked files tarnvel-cli --version," \
     "a repair, and the window opened offscreen"
