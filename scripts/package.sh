#!/usr/bin/env bash
# make package: leaves in build/packages/ what a user downloads, each checked before it is kept:
#   tarnvel-cli_<version>_<arch>.deb  tarnvel-cli alone, for a server    } one CPack run, lintian on each,
#   tarnvel_<version>_<arch>.deb      the Linux window (needs the above) } a run of their unpacked files
#                                                                          (scripts/check-deb.sh)
#   tarnvel-<version>-windows.zip     Tarnvel.exe and tarnvel-cli.exe stripped, README.txt, LICENSE.txt
# The tools come from scripts/install-deps.sh package. usage: package.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${1:-6}
out=$root/build/packages
version=$(sed -n 's/^project(Tarnvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
rm -rf "$out"
mkdir -p "$out"

# The Debian packages, both from one CPack run over the programs' build.
cmake --preset programs >/dev/null
cmake --build --preset programs -j "$jobs"
rm -rf build/programs/cpack
(cd build/programs && cpack -G DEB >/dev/null)
debs=()
for name in tarnvel-cli tarnvel; do
  deb=$(ls build/programs/cpack/"$name"_"$version"_*.deb)
  cp "$deb" "$out/"
  deb=$out/$(basename "$deb")
  echo "== lintian $(basename "$deb")"
  lintian --fail-on error "$deb" 2>&1 | grep -v '^running with root privileges' || true
  lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "package: lintian reports an error in $deb" >&2; exit 1; }
  debs+=("$deb")
done
scripts/check-deb.sh "${debs[@]}"

# The Windows zip, from the shipped programs' build.
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
name=tarnvel-$version-windows
stage=$root/build/packages-stage/$name
rm -rf "$stage"
mkdir -p "$stage"
for exe in Tarnvel.exe tarnvel-cli.exe; do
  i686-w64-mingw32-strip -o "$stage/$exe" "build/win32/bin/$exe"
done
sed 's/$/\r/' packaging/README-windows.txt > "$stage/README.txt"  # CR LF, as Notepad on Windows XP needs
sed 's/$/\r/' LICENSE > "$stage/LICENSE.txt"
python3 tests/shipped/check_imports.py i686-w64-mingw32-objdump tests/shipped/windows_xp_imports.txt \
  "$stage/Tarnvel.exe" "$stage/tarnvel-cli.exe" >/dev/null
python3 tests/shipped/check_resources.py i686-w64-mingw32-windres "$stage/Tarnvel.exe" window >/dev/null
python3 tests/shipped/check_resources.py i686-w64-mingw32-windres "$stage/tarnvel-cli.exe" console >/dev/null
for exe in "$stage"/*.exe; do
  if i686-w64-mingw32-objdump -h "$exe" | grep -q '\.debug'; then echo "package: $exe is not stripped" >&2; exit 1; fi
done
for text in "$stage/README.txt" "$stage/LICENSE.txt"; do
  if grep -qv $'\r$' "$text"; then echo "package: $text has a line without CR LF" >&2; exit 1; fi
done
(cd "$stage/.." && TZ=UTC zip -qX -r "$out/$name.zip" "$name")
echo "== $name.zip"
unzip -l "$out/$name.zip"
echo "package: in build/packages/:"
ls -l "$out"
