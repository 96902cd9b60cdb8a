# The repair's speed as a share of the memchr counter's against file size, from run_bench.py's size.dat:
# four blocks (64-bit 0 % and 5 % bad, 32-bit 0 % and 5 % bad) of MiB and ratio. Called with data='...'
# and out='...'.
set terminal pngcairo size 900,520 font ",11"
set output out
set title "repair pass / memchr counter, by file size (one core, file in RAM, caches flooded)"
set xlabel "file size (MiB)"
set ylabel "x counter (speed of the pass / speed of the counter)"
set logscale x 2
set xrange [0.8:1300]
set yrange [0:*]
set offsets 0, 0, 0.15, 0
set key outside right top
set grid
plot data index 0 using 1:2 with linespoints lw 2 pt 7 title "64-bit, 0 % bad", \
     data index 1 using 1:2 with linespoints lw 2 pt 5 title "64-bit, 5 % bad", \
     data index 2 using 1:2 with linespoints lw 2 pt 6 title "32-bit, 0 % bad", \
     data index 3 using 1:2 with linespoints lw 2 pt 4 title "32-bit, 5 % bad", \
     1 with lines dt 2 lw 1 lc rgb "gray40" title "the counter"
