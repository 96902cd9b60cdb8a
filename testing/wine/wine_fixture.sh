#!/usr/bin/env bash
# ctest fixture for the Windows tests: "start STATE" makes the private prefix (once), starts Xvfb and a
# persistent wineserver for it; "stop STATE" ends both. Every process the tests start ends here.
set -euo pipefail
action=$1
. "$(dirname "$0")/wine_env.sh" "$2"

# Ends the wineserver of each test prefix and every Wine program of it.
StopWine() {
  for prefix in "$state/prefix" "$state/prefix-console"; do
    if [ -d "$prefix" ]; then StopPrefix "$prefix"; fi
  done
}

StopXvfb() {
  if [ -s "$state/xvfb.pid" ]; then
    pid=$(cat "$state/xvfb.pid")
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
  fi
  rm -f "$state/xvfb.pid" "$state/display"
}

case $action in
  start)
    # Left over from a run that was cut short: Xvfb, and a wineserver of the display's prefix whose
    # desktop would belong to that dead display. (The console prefix serves on: tests may be using it.)
    StopXvfb
    if [ -d "$state/prefix" ]; then StopPrefix "$state/prefix"; fi
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" </dev/null >/dev/null 2>&1 &
    echo $! > "$state/xvfb.pid"
    for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
    [ -s "$state/display" ] || { echo "wine_fixture: Xvfb did not start" >&2; exit 1; }
    . "$(dirname "$0")/wine_env.sh" "$2"   # now with the display, and so the prefix that goes with it
    EnsurePrefix
    EnsureServices ""   # a new server, persistent until "stop", with its services and desktop
    echo "wine_fixture: prefix $WINEPREFIX, display $DISPLAY"
    ;;
  stop)
    StopWine
    StopXvfb
    echo "wine_fixture: wineserver and Xvfb ended"
    ;;
  *)
    echo "usage: wine_fixture.sh start|stop STATE" >&2
    exit 2
    ;;
esac
