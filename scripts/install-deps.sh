#!/usr/bin/env bash
# Installs what building, testing and running Tarnvel need on Debian 12. Idempotent: when every package
# is there already it changes nothing and asks no registry. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev   # native build and tests
  clang libclang-rt-14-dev                                               # fuzzers and sanitizers
  g++-mingw-w64-i686                                                     # the 32-bit Windows build
  wine wine32:i386 xvfb x11-utils xdotool imagemagick                    # Windows tests and screenshots
  qt6-base-dev libgl-dev libxcb1-dev                                     # the native Linux window
  fonts-symbola                                                          # its signs for CR and LF (U+240D, U+240A)
  at-spi2-core dbus libglib2.0-bin                                       # its test over AT-SPI (gdbus)
  libx11-dev                                                             # its end-to-end test's XDND source
  hyperfine valgrind python3 gnuplot-nox                                 # benchmarks
  man-db groff-base                                                      # the manual pages' check
  g++-multilib libgtest-dev:i386 libgmock-dev:i386                       # the 32-bit x86 build and tests
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for package in "${packages[@]}"; do
  # One line per installed architecture: a package installed for amd64 and i386 answers twice.
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -x 'install ok installed' >/dev/null || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
