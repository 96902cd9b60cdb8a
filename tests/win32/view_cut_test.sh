#!/usr/bin/env bash
# A pass over a view whose host file is cut under it from the Linux side (which Wine cannot keep off):
# Wine raises an access violation for the first page past the cut, and RunOverView ends the pass there
# as Abandoned, the program going on. The probe stops inside the pass until the cut is made.
# Usage: view_cut_test.sh PROBE EMULATOR...
set -euo pipefail
probe=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=()
head -c 65536 /dev/zero | tr '\0' 'a' >"$work/zone.dns"
(cd "$work" && exec "$@" "$probe" cut zone.dns inside >out 2>err) &
probing=$!
for _ in $(seq 1500); do
  [ -e "$work/inside" ] && break
  sleep 0.02
done
[ -e "$work/inside" ] || problems+=("the probe never reached its pass")
truncate -s 4096 "$work/zone.dns"
rm -f "$work/inside"
status=0
wait "$probing" || status=$?
[ "$status" -eq 0 ] || problems+=("the probe exits $status: $(cat "$work/out")")
[ "$(tr -d '\r' <"$work/out")" = Abandoned ] || problems+=("the pass ended as '$(cat "$work/out")', not Abandoned")
[ "$(cat "$work/zone.dns")" = "$(head -c 4096 /dev/zero | tr '\0' 'a')" ] || problems+=("the file is no longer as it was cut")
if [ ${#problems[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}"
  exit 1
fi
echo "view cut: passed"
