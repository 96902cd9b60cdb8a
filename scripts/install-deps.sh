#!/usr/bin/env bash
# Installs what Tarnvel needs on Debian 12, by group: "window" (what `make run` needs to build and run
# the Linux window and tarnvel-cli), "package" (what `make package` needs: both programs' builds and the
# packaging tools), or, with no group, everything that building, testing, fuzzing and packaging need.
# With no group it also makes the tests' second user, tarnvel-test. Idempotent: when every package and
# the user are there already it changes nothing and asks no registry. Uses sudo when not run as root.
# usage: install-deps.sh [window|package]
set -euo pipefail

window=(
  cmake make g++ pkg-config                                              # the native build
  qt6-base-dev libgl-dev libxcb1-dev                                     # the native Linux window
  fonts-symbola                                                          # its signs for CR and LF (U+240D, U+240A)
)
windows_build=(g++-mingw-w64-i686)                                       # the 32-bit Windows build
packaging=(dpkg-dev lintian zip unzip python3)                           # the .deb's dependencies and check, the zip
everything=(
  "${window[@]}" "${windows_build[@]}" "${packaging[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev                             # native tests
  clang libclang-rt-14-dev                                               # fuzzers and sanitizers
  wine wine32:i386 xvfb x11-utils xdotool imagemagick                    # Windows tests and screenshots
  at-spi2-core dbus libglib2.0-bin                                       # the Linux window's test over AT-SPI (gdbus)
  libx11-dev                                                             # its end-to-end test's XDND source
  libsm-dev libice-dev                                                   # and its session manager
  hyperfine valgrind python3 gnuplot-nox                                 # benchmarks; the Windows programs' checks
  man-db groff-base                                                      # the manual pages' check
  g++-multilib libgtest-dev:i386 libgmock-dev:i386                       # the 32-bit x86 build and tests
)

case ${1:-} in
  window) packages=("${window[@]}") ;;
  package) packages=("${window[@]}" "${windows_build[@]}" "${packaging[@]}") ;;
  "") packages=("${everything[@]}") ;;
  *) echo "usage: install-deps.sh [window|package]" >&2; exit 2 ;;
esac

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The tests' second user: a system account with no password and no shell, locked, that the tests run
# as root use for another user's files and processes (they skip, by name, where it is missing).
if [ -z "${1:-}" ] && ! getent passwd tarnvel-test >/dev/null; then
  as_root useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin tarnvel-test
fi

missing=()
for package in "${packages[@]}"; do
  # One line per installed architecture: a package installed for amd64 and i386 answers twice.
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -x 'install ok installed' >/dev/null || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
