# Sourced by wine_fixture.sh and wine_run.sh with the state folder as $1: the test prefix, the display of
# the fixture's Xvfb, and a quiet, small 32-bit Wine. With the fixture's display the prefix is "prefix";
# without one (ctest listing the tests before the fixture starts) it is "prefix-console", since a Wine
# desktop made without a display stays without one for as long as its wineserver runs.
state=$1
mkdir -p "$state"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINELOADERNOEXEC
if [ -s "$state/display" ]; then
  export DISPLAY=":$(cat "$state/display")"
  export WINEPREFIX="$state/prefix"
else
  unset DISPLAY
  export WINEPREFIX="$state/prefix-console"
fi

# Creates the prefix once: a crash fails the test instead of opening the debugger's dialog, and every
# window lives on one virtual desktop that Wine draws itself, frame and title included, so no window
# manager is needed. Takes a lock, so a parallel caller waits for the same prefix.
EnsurePrefix() {
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tarnvel-ready" ]; then
      rm -rf "$WINEPREFIX"
      wineboot --init </dev/null >/dev/null 2>&1 9>&-
      cat > "$state/settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"
REG
      wine regedit /S "$(winepath -w "$state/settings.reg" 2>/dev/null 9>&-)" </dev/null >/dev/null 2>&1 9>&-
      wineserver -w 9>&-
      touch "$WINEPREFIX/.tarnvel-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}

# A wineserver for the prefix that no output pipe of ours holds open (else ctest waits for it to end),
# and, when it is a new one, Wine's own services and (with a display) the virtual desktop started off
# our output as well: started by a test's program they would keep that test's pipe open while they
# run. Does nothing when a server runs already. $1: how long the server outlives its last program,
# as wineserver's -p takes it ("" for ever, until wine_fixture.sh stop).
EnsureServices() {
  (
    flock 9
    # (Every program started here leaves the lock's descriptor behind, or it would hold the lock.)
    if wineserver -p"$1" </dev/null >/dev/null 2>&1 9>&-; then
      wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
      if [ -n "${DISPLAY:-}" ]; then
        setsid wine explorer.exe /desktop=Default,1024x768 </dev/null >/dev/null 2>&1 9>&- &
      fi
    fi
  ) 9>"$WINEPREFIX.services.lock"
}

# Ends the prefix's wineserver and every Wine program of it. SIGKILL for those that ignore SIGINT, and
# then, by process id, any program of this prefix still there (one whose server went first).
StopPrefix() {
  local prefix=$1 pid
  WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
  WINEPREFIX=$prefix timeout 10 wineserver -w </dev/null >/dev/null 2>&1 ||
    WINEPREFIX=$prefix wineserver -k9 </dev/null >/dev/null 2>&1 || true
  for pid in $(grep -lzx "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    kill -9 "$pid" 2>/dev/null || true
  done
}
