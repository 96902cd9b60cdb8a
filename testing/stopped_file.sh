# shellcheck shell=bash
# Sourced by the end-to-end scripts that stop the native window in the middle of a repair: the long file
# they drop, the wait for the repair to be under way, and the check of what the stop left.
# Each function fails (returns non-zero, with a word on standard output) rather than ending the script.

# A file of LINES lines, every one bad and logged, each salvaged: a pass long enough to be stopped in
# its middle. Its repair turns " bad name" at the end of each line into " *".
write_long_dns() {
  seq 1 "$2" | awk '{ printf "%d 10.0.%d.%d bad name\n", $1, $1 % 200, $1 % 250 }' >"$1"
}

# Waits until xdnd_source's report DROP_OUT shows the first progress title of NAME (the pass is then under
# way, with nine tenths of the file still before it), while DROP_PID runs; fails if the repair was over.
wait_for_progress_title() {
  local out=$1 pid=$2 name=$3
  for _ in $(seq 1500); do  # waits for a state, bounded
    if grep -qE "^title [0-9]+ ${name//./\\.} - [0-9]+%\$" "$out"; then
      grep -qE "^title [0-9]+ ${name//./\\.} - 100%\$" "$out" && { echo "the repair was over before the stop"; return 1; }
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  echo "no progress title seen"
  return 1
}

# What a stop in the middle leaves of ORIGINAL in STOPPED: repaired lines, then original ones, nothing
# lost, doubled or torn, and at least one line of each; repairing it again with CLI must then give
# EXPECTED, the bytes of one repair without a stop. LABEL names the case in the words said.
check_stopped_file() {
  local label=$1 original=$2 stopped=$3 expected=$4 cli=$5
  awk -v how="$label" 'NR == FNR { original[FNR] = $0; count = FNR; next }
    { repaired = original[FNR]; sub(/ bad name$/, " *", repaired)
      if (!rest && $0 == repaired) { done++; next }
      rest = 1
      if ($0 != original[FNR]) { print how ": line " FNR " torn: " $0; bad = 1; exit } }
    END { if (bad) exit 1
          if (FNR != count) { print how ": " FNR " lines, expected " count; exit 1 }
          if (done == 0 || done == count) { print how ": " done " of " count " lines repaired: no stop in the middle"; exit 1 }
          print how ": stopped after " done " of " count " lines" }' "$original" "$stopped" || return 1
  "$cli" "$stopped" >/dev/null || { echo "$label: tarnvel-cli could not repair the stopped file"; return 1; }
  cmp -s "$stopped" "$expected" || { echo "$label: stopped then repaired again differs from one repair"; return 1; }
}
