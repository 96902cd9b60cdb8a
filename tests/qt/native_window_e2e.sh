#!/usr/bin/env bash
# End to end on a real X server: starts Xvfb and the real tarnvel binary, drops files on its window with
# a real XDND drag from another X client (xdnd_source), and reads back the repaired files, the titles
# the server saw, the log (copied out of the window through the clipboard) and the exit status.
# DEFAULT is the character set the build uses (lax, or strict with TARNVEL_STRICT_MODE), which the
# window's last start-up line names.
# usage: native_window_e2e.sh TARNVEL XDND_SOURCE DEFAULT [SCREENSHOT.png]
set -euo pipefail
tarnvel=$1
source_client=$2
default=$3
screenshot=${4:-}
if [ "$default" = strict ]; then
  modeLine="Running in strict mode (no punctuation except hyphens)"
else
  modeLine="Running in lax mode (punctuation allowed)"
fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../testing/xvfb_session.sh
. "$here/../../testing/xvfb_session.sh"

work=$(mktemp -d)
tarnvel_pid=
cleanup() {
  [ -n "$tarnvel_pid" ] && kill "$tarnvel_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for out in "$work"/drop1.out "$work"/drop2.out "$work"/tarnvel.out; do
    [ -s "$out" ] && { echo "--- $(basename "$out")"; cat "$out"; } >&2
  done
  exit 1
}

# The files of the drops: the three-line hosts.txt, a name that needs escaping in a URI, a missing file and,
# for the timing of the titles, a large clean file.
mkdir "$work/files"
printf '1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n' >"$work/files/hosts.txt"
spaced="$work/files/zone one é%.dns"
printf 'x\n1 1.1.1.1 a\n' >"$spaced"
big="$work/files/big.dns"
bigLines=600000
head -n "$bigLines" < <(yes '12345 10.20.30.40 host-name.example.com') >"$big"
bigKiB=$(( $(stat -c %s "$big") / 1024 ))

start_xvfb "$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# Arguments, Qt's own options among them, are ignored: the window still opens on this display.
"$tarnvel" -platform offscreen ignored.dns >"$work/tarnvel.out" 2>&1 &
tarnvel_pid=$!

# One drop of four items, in this order: two files, a file that does not exist, a web address.
"$source_client" --timeout 20 --settle 1500 \
  "file://$work/files/hosts.txt" \
  "file://$(printf '%s' "$spaced" | sed 's/%/%25/g; s/ /%20/g; s/é/%C3%A9/g')" \
  "file://localhost$work/files/missing.dns" \
  "http://example.com/zone.txt" >"$work/drop1.out" || fail "first drop: $(cat "$work/drop1.out")"
grep -qx 'window 0x[0-9a-f]* 400x400' "$work/drop1.out" || fail "window size: $(head -n 1 "$work/drop1.out")"
grep -qx 'status 1 XdndActionCopy' "$work/drop1.out" || fail "drop not accepted as a copy"
grep -qx 'finished 1 XdndActionCopy' "$work/drop1.out" || fail "drop not finished"
# hosts.txt: 30 %, 70 %, 100 %, then the name; the second file: 50 %, 100 %, then the name.
titles=$(grep -c '^title ' "$work/drop1.out" || true)
[ "$titles" -eq 7 ] || fail "first drop: $titles title changes, expected 7"
[ "$(grep '^title ' "$work/drop1.out" | tail -n 1 | cut -d' ' -f3-)" = "Tarnvel" ] || fail "title not back to Tarnvel"

printf '1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n' | cmp - "$work/files/hosts.txt" || fail "hosts.txt not repaired"
printf '1 1.1.1.1 a\n' | cmp - "$spaced" || fail "the spaced file not repaired"

# A second drop: the large file. Each title must reach the server while the repair runs, not in one
# burst when the event loop is back: the server's times of the changes span most of the repair.
"$source_client" --timeout 60 --settle 1500 "file://$big" >"$work/drop2.out" || fail "second drop: $(cat "$work/drop2.out")"
grep -qx 'finished 1 XdndActionCopy' "$work/drop2.out" || fail "second drop not finished"
titles=$(grep -c '^title ' "$work/drop2.out" || true)
[ "$titles" -eq 11 ] || fail "second drop: $titles title changes, expected 11"
# A title's text is read when its change is seen, by then perhaps replaced: one progress title will do.
grep -qE '^title [0-9]+ big\.dns - [0-9]+%$' "$work/drop2.out" || fail "no progress title seen for big.dns"
firstTime=$(grep -m 1 '^title ' "$work/drop2.out" | cut -d' ' -f2)
lastTime=$(grep '^title ' "$work/drop2.out" | tail -n 1 | cut -d' ' -f2)

[ -z "$screenshot" ] || import -window root -crop 400x400+0+0 +repage "$screenshot"

# The log, as the user would copy it out of the window.
window=$(grep -m 1 '^window ' "$work/drop1.out" | cut -d' ' -f2)
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a ctrl+c
"$source_client" --timeout 10 --clipboard >"$work/log.txt" || fail "no log on the clipboard"
elapsed=$(sed -n 's/^Finished\. [0-9]* lines, [0-9]*k, \([0-9]*\)ms$/\1/p' "$work/log.txt" | tail -n 1)
sed -E 's/[0-9]+ms$/Nms/' "$work/log.txt" >"$work/log-masked.txt"
cat >"$work/log-expected.txt" <<LOG
Drop your dns file here. I will remove any bad lines.
(you might wish to backup the dns file first...)
$modeLine
** hosts.txt
2 5.6.7.8 bad name␍ -- illegal space in dns name
Finished. 3 lines, 0k, Nms
** zone one é%.dns
x␊ -- missing number at start
Finished. 2 lines, 0k, Nms
** missing.dns
couldn't open file -- No such file or directory
ignored, not a local file -- http://example.com/zone.txt
** big.dns
Finished. $bigLines lines, ${bigKiB}k, Nms
LOG
diff "$work/log-expected.txt" "$work/log-masked.txt" || fail "log differs"

span=$((lastTime - firstTime))
if [ "$elapsed" -ge 10 ]; then  # a burst would put them within a millisecond or two
  [ $((span * 2)) -ge "$elapsed" ] || fail "titles came in a burst: ${span} ms apart for a repair of ${elapsed} ms"
else
  echo "note: big.dns took ${elapsed} ms, too fast to time its titles"
fi

# A close during a long repair (every line bad, so its log keeps the repair going while the window shows
# it): the program waits for the stop at a line boundary and the cut, starts no queued file, then ends;
# repairing the file again gives exactly what one uninterrupted repair gives.
cli=$(dirname "$tarnvel")/tarnvel-cli
long="$work/files/long.dns"
awk 'BEGIN { for (i = 0; i < 1500000; i++) print i " 10.0.0.1 bad name xxxxxxxxxxxxxxxx" }' >"$long"
cp "$long" "$work/uninterrupted.dns"
"$cli" "$work/uninterrupted.dns" >/dev/null
printf '1 1.2.3.4 a b\n' >"$work/files/queued.dns"
"$source_client" --timeout 20 "file://$long" >"$work/drop3.out" || fail "third drop: $(cat "$work/drop3.out")"
"$source_client" --timeout 20 "file://$work/files/queued.dns" >"$work/drop4.out" || fail "fourth drop: $(cat "$work/drop4.out")"
"$source_client" --timeout 5 --close
for _ in $(seq 250); do kill -0 "$tarnvel_pid" 2>/dev/null || break; sleep 0.02; done
kill -0 "$tarnvel_pid" 2>/dev/null && fail "still running 5 s after the window was closed"
status=0
wait "$tarnvel_pid" || status=$?
tarnvel_pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/tarnvel.out")"
printf '1 1.2.3.4 a b\n' | cmp - "$work/files/queued.dns" || fail "the queued file was started after the close"
# The repair waits while 16 MiB of its log wait for the pane, so the close comes on its way.
cmp -s "$long" "$work/uninterrupted.dns" && fail "the close came after the repair: no stop on its way"
"$cli" "$long" >/dev/null
cmp "$long" "$work/uninterrupted.dns" || fail "stop, then repair again, differs from one uninterrupted repair"
echo "ok: two drops, titles ${span} ms apart over a repair of ${elapsed} ms"
