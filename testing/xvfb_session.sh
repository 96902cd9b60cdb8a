# Sourced by the scripts that run the native window under a display of their own: starts and ends one
# Xvfb server, on a display number the server picks itself, so that runs in parallel never collide.
# After start_xvfb WORKDIR, DISPLAY names the server; stop_xvfb ends it (and only it).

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

stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}
