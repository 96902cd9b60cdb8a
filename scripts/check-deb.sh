#!/usr/bin/env bash
# Checks the two Debian packages of Tarnvel as a user gets them: the files of each and their
# dependencies, then their programs run from the packages' files alone, unpacked into scratch roots
# (dpkg-deb -x): from tarnvel-cli's alone, tarnvel-cli --version and a repair; from both, the window
# opened on Qt's offscreen platform.
# usage: check-deb.sh TARNVEL-CLI.deb TARNVEL.deb
set -euo pipefail
cli_deb=$1
window_deb=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# contents DEB: the package's paths, one a line, folders included.
contents() { dpkg-deb -c "$1" | awk '{print $NF}' | sed 's#^\./#/#; s#/$##'; }
# has DEB LIST PATH...: fails unless the package's list holds every PATH.
has() {
  local deb=$1 list=$2
  shift 2
  for path in "$@"; do grep -qx "$path" "$list" || fail "$(basename "$deb") has no $path"; done
}

[ "$(dpkg-deb -f "$cli_deb" Package)" = tarnvel-cli ] || fail "$cli_deb is not the package tarnvel-cli"
[ "$(dpkg-deb -f "$window_deb" Package)" = tarnvel ] || fail "$window_deb is not the package tarnvel"
version=$(dpkg-deb -f "$cli_deb" Version)
[ "$(dpkg-deb -f "$window_deb" Version)" = "$version" ] || fail "the two packages have different versions"

# The command line's package: the program, its page, the copyright and changelog, and no file of the window.
contents "$cli_deb" > "$scratch/cli"
has "$cli_deb" "$scratch/cli" /usr/bin/tarnvel-cli /usr/share/man/man1/tarnvel-cli.1.gz \
    /usr/share/doc/tarnvel-cli/copyright /usr/share/doc/tarnvel-cli/changelog.gz
if grep -Eq '^/usr/bin/tarnvel$|/tarnvel\.1\.gz$|^/usr/share/(applications|icons)' "$scratch/cli"; then
  fail "$(basename "$cli_deb") holds files of the window: $(grep -E '^/usr/bin/tarnvel$|/tarnvel\.1\.gz$|^/usr/share/(applications|icons)' "$scratch/cli" | head -3)"
fi
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
case $cli_depends in *libc6*libstdc++6*) ;; *) fail "tarnvel-cli's Depends lacks the C and C++ runtime: $cli_depends" ;; esac
if echo "$cli_depends" | grep -Eiq 'qt|libx|xcb|wayland|libgl|libegl|opengl|mesa|font'; then
  fail "tarnvel-cli's Depends names a package of the desktop: $cli_depends"
fi
[ -z "$(dpkg-deb -f "$cli_deb" Recommends)" ] || fail "tarnvel-cli recommends $(dpkg-deb -f "$cli_deb" Recommends)"

# The window's package: the program, its page, the menu entry and icons, and no file of the command line.
contents "$window_deb" > "$scratch/window"
has "$window_deb" "$scratch/window" /usr/bin/tarnvel /usr/share/man/man1/tarnvel.1.gz \
    /usr/share/applications/tarnvel.desktop /usr/share/icons/hicolor/scalable/apps/tarnvel.svg \
    /usr/share/icons/hicolor/48x48/apps/tarnvel.png /usr/share/icons/hicolor/128x128/apps/tarnvel.png \
    /usr/share/icons/hicolor/256x256/apps/tarnvel.png /usr/share/doc/tarnvel/copyright /usr/share/doc/tarnvel/changelog.gz
if grep -Eq 'tarnvel-cli' "$scratch/window"; then
  fail "$(basename "$window_deb") holds files of the command line: $(grep tarnvel-cli "$scratch/window" | head -3)"
fi
# Every manual page is in one of the two.
for page in man/*.1; do
  grep -qx "/usr/share/man/man1/$(basename "$page").gz" "$scratch/cli" "$scratch/window" ||
    fail "neither package has a page for $page"
done
window_depends=$(dpkg-deb -f "$window_deb" Depends)
case ", $window_depends," in *", tarnvel-cli (= $version),"*) ;; *) fail "tarnvel does not depend on tarnvel-cli (= $version): $window_depends" ;; esac
case $window_depends in *libqt6widgets6*) ;; *) fail "tarnvel's Depends does not pull in Qt 6 Widgets: $window_depends" ;; esac
case $window_depends in *fonts-symbola*) ;; *) fail "tarnvel's Depends does not pull in the font of the window's marks: $window_depends" ;; esac
[ "$(dpkg-deb -f "$window_deb" Recommends)" = qt6-wayland ] || fail "tarnvel recommends '$(dpkg-deb -f "$window_deb" Recommends)', not qt6-wayland"

# The command line from its own package alone: nothing of the window's is there to lean on.
root=$scratch/root-cli
dpkg-deb -x "$cli_deb" "$root"
said=$("$root/usr/bin/tarnvel-cli" --version)
[ "$said" = "tarnvel-cli $version" ] || fail "tarnvel-cli --version says '$said'"
printf '1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\nnot a record\r\n3 9.9.9.9 *\r\n' > "$scratch/hosts.txt"
(cd "$scratch" && "$root/usr/bin/tarnvel-cli" --summary hosts.txt > cli.log 2> cli.err) || fail "tarnvel-cli ended with status $?"
printf '1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n' | cmp -s - "$scratch/hosts.txt" ||
  fail "tarnvel-cli did not repair the file: $(od -c "$scratch/hosts.txt" | head -3)"
[ "$(cat "$scratch/cli.err")" = "1 file: 1 repaired, 0 clean, 0 failed; 1 lines removed, 1 salvaged" ] ||
  fail "tarnvel-cli --summary said: $(cat "$scratch/cli.err")"

# The window, from both packages unpacked together as apt installs them: still running after 3 s means it
# opened and waits for drops; without a window it ends at once.
root=$scratch/root-both
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$window_deb" "$root"
grep -q '^MimeType=' "$root/usr/share/applications/tarnvel.desktop" && fail "the .desktop file names a MIME type"
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/tarnvel" > "$scratch/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "the window ended by itself with status $status: $(cat "$scratch/window.log")"

echo "ok: $(basename "$cli_deb") ($(dpkg-deb -f "$cli_deb" Installed-Size) KiB installed; Depends: $cli_depends)" \
     "and $(basename "$window_deb"): contents and dependencies as wanted; from the unpacked files tarnvel-cli" \
     "--version and a repair, and the window opened offscreen"
