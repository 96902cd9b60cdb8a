# shellcheck shell=bash
# Sourced by the scripts that run the native window under a display of their own: starts and ends one
# Xvfb server, on a display number the server picks itself, so that runs in parallel never collide.
# After start_xvfb WORKDIR, DISPLAY names the server; stop_xvfb ends it (and only it).
# end_child PID NAME ends any other child of the script in the same bounded way; watch_for_hang SECONDS
# reports what the script waits in, should it still run after that.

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
  # The window lists the broken-off repairs of the user's index as it opens: the session's own.
  export XDG_STATE_HOME="$work/state"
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

# Should the script still run SECONDS from now (a hang: each of its waits is bounded, and together they
# stay well below that), says on standard error what the script's processes are waiting in, for the log
# of the run that hung. stop_watching_for_hang ends the watch; the watcher's own sleep lasts 0.2 s at most.
HANG_WATCH_PID=
watch_for_hang() {
  local seconds=$1 script=$$
  (
    for _ in $(seq $((seconds * 5))); do sleep 0.2; kill -0 "$script" 2>/dev/null || exit 0; done
    {
      echo "hang: still running after $seconds s; its processes:"
      ps -e -o pid=,ppid=,stat=,wchan:24=,etime=,args= |
        awk -v root="$script" '{ parent[$1] = $2; line[$1] = $0 }
          END { for (p in line) { for (q = p; q in parent && q != root; q = parent[q]) {}
                                  if (q == root) print line[p] } }'
    } >&2
  ) &
  HANG_WATCH_PID=$!
}

stop_watching_for_hang() {
  if [ -n "$HANG_WATCH_PID" ]; then
    kill "$HANG_WATCH_PID" 2>/dev/null || true
    wait "$HANG_WATCH_PID" 2>/dev/null || true
    HANG_WATCH_PID=
  fi
}

stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then
    end_child "$XVFB_PID" Xvfb
    XVFB_PID=
  fi
}
