# The repair's speed as a share of the memchr counter's against the share of bad lines, from
# run_bench.py's share.dat: two blocks (64-bit, 32-bit) of per cent and ratio. Called with data='...'
# and out='...'.
set terminal pngcairo size 900,520 font ",11"
set output out
set title "repair pass / memchr counter, by share of bad lines (64 MiB, one core)"
set xlabel "bad lines (per cent, log scale)"
set ylabel "x counter (speed of the pass / speed of the counter)"
set logscale x 10
set xrange [0.3:70]
set yrange [0:*]
set offsets 0, 0, 0.15, 0
set key outside right top
set grid
plot data index 0 using ($1 == 0 ? 0.4 : $1):2 with linespoints lw 2 pt 7 title "64-bit (0 % drawn at 0.4)", \
     data index 1 using ($1 == 0 ? 0.4 : $1):2 with linespoints lw 2 pt 6 title "32-bit", \
     1 with lines dt 2 lw 1 lc rgb "gray40" title "the counter"
