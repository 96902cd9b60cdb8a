# shellcheck shell=bash
# Sourced by the scripts that run the native window under a display of their own: starts and ends one
# Xvfb server, on a display number the server picks itself, so that runs in parallel never collide.
# After start_xvfb WORKDIR, DISPLAY names the server; stop_xvfb ends it (and only it).
# end_child PID NAME ends any other child of the script in the same bounded way.

XVFB_PID=

start_xvfb() {
  local work=$1 displayFile="$1/display"
  : >"$displayFile"
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$displayFile" >"$work/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 200); do
    [ -s "$displayFile" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; return 1; }
    sleep 0.02
  done
  [ -s "$displayFile" ] || { echo "Xvfb gave no display number" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$displayFile")"
}

# Ends the script's child PID and reaps it: SIGTERM, and SIGKILL if it is still there 5 s later (an X
# server can hang in its own shutdown), said on standard error, so that no wait here is without end.
end_child() {
  local pid=$1 name=$2
  if kill "$pid" 2>/dev/null; then
    for _ in $(seq 250); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done  # bounded
    if kill -0 "$pid" 2>/dev/null; then
      echo "note: $name did not end within 5 s of SIGTERM, so it was killed" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  wait "$pid" 2>/dev/null || true
}

stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then
    end_child "$XVFB_PID" Xvfb
    XVFB_PID=
  fi
}
