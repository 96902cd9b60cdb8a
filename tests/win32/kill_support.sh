# What the scripts that kill a repair share (sourced): the zone they repair and the checks of a kill.

# zone LINES BAD-EVERY GROW-EVERY: a file of LINES lines with a bad line (dropped) every BAD-EVERY and a
# line that grows when salvaged every GROW-EVERY (0: none), as the native kill test makes it.
zone() {
  awk -v lines="$1" -v bad="$2" -v grow="$3" 'BEGIN {
    for (i = 1; i <= lines; i++) {
      if (i % bad == 0) print "not a record " i
      else if (grow != 0 && i % grow == 0) print i " 10.0.0.1 "
      else print i " 192.168." (i % 250) ".1 host" i ".example.net"
    }
  }'
}

# kill_steps: the journal steps to kill at, spread over the whole repair of a 60,000-line zone (a step
# past the repair's last lets it finish).
kill_steps() {
  local k=1
  while [ "$k" -lt 40000 ]; do
    echo "$k"
    k=$((k * 3 / 2 + 1))
  done
}
