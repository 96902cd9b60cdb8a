#!/usr/bin/env bash
# The cross-compiling emulator of the Windows tests: runs a Windows program under Wine in the tests'
# prefix and on the fixture's display. Used outside the fixture too (test discovery, console tests):
# then it makes the prefix itself and a wineserver that ends 10 s after its last program.
set -eu
. "$(dirname "$0")/wine_env.sh" "$1"
shift
EnsurePrefix
EnsureServices 10
exec wine "$@"
