#!/usr/bin/env bash
# ctest fixture for the Windows tests: "start STATE" makes the private prefix (once), starts Xvfb and a
# persistent wineserver for it; "stop STATE" ends both. Every process the tests start ends here.
set -euo pipefail
action=$1
. "$(dirname "$0")/wine_env.sh" "$2"

# Ends the prefix's wineserver and every Wine process of it; SIGKILL for those that ignore SIGINT.
StopWine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  timeout 10 wineserver -w </dev/null >/dev/null 2>&1 || wineserver -k9 </dev/null >/dev/null 2>&1 || true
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
    StopXvfb      # left over from a run that was cut short
    StopWine
    EnsurePrefix
    rm -f "$state/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" </dev/null >/dev/null 2>&1 &
    echo $! > "$state/xvfb.pid"
    for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
    [ -s "$state/display" ] || { echo "wine_fixture: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(cat "$state/display")"
    EnsureServer   # persistent until "stop"
    # Wine's own services and the virtual desktop start here, with no output of ours: started by a
    # test instead, they would hold that test's output pipe open and ctest would wait for them.
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    setsid wine explorer.exe /desktop=Default,1024x768 </dev/null >/dev/null 2>&1 &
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
