# Sourced by wine_fixture.sh and wine_run.sh with the state folder as $1: the test prefix, the display of
# the fixture's Xvfb, and a quiet, small 32-bit Wine.
state=$1
mkdir -p "$state"
export WINEPREFIX="$state/prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINELOADERNOEXEC
if [ -s "$state/display" ]; then
  export DISPLAY=":$(cat "$state/display")"
else
  unset DISPLAY
fi

# Creates the prefix once: a crash fails the test instead of opening the debugger's dialog, and every
# window lives on one virtual desktop that Wine draws itself, frame and title included, so no window
# manager is needed. Takes a lock, so a parallel caller waits for the same prefix.
EnsurePrefix() {
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tarnvel-ready" ]; then
      rm -rf "$WINEPREFIX"
      wineboot --init </dev/null >/dev/null 2>&1
      cat > "$state/settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"
REG
      wine regedit /S "$(winepath -w "$state/settings.reg" 2>/dev/null)" </dev/null >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.tarnvel-ready"
    fi
  ) 9>"$state/prefix.lock"
}

# A wineserver for the prefix that none of our output pipes holds open (else ctest waits for it to end).
# Does nothing when one runs already.
EnsureServer() {
  wineserver -p"${1:-}" </dev/null >/dev/null 2>&1 || true
}
