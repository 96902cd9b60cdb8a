# Throughput of the repair pass against file size, from run_bench.py's sweep.dat
# (columns: MiB, mix, word size, repair GB/s, counter GB/s). Called with data='...' and out='...'.
set terminal pngcairo size 900,560 font ",11"
set output out
set title "Repair pass throughput against file size (one core, file in /dev/shm)"
set xlabel "file size (MiB)"
set ylabel "GB/s"
set logscale x 2
set xrange [0.8:1300]
set yrange [0:*]
set key outside right top
set grid
plot data using 1:(strcol(2) eq "clean" && $3 == 64 ? $4 : 1/0) with linespoints lw 2 pt 7 title "64-bit, 0 % bad", \
     data using 1:(strcol(2) eq "bad5" && $3 == 64 ? $4 : 1/0) with linespoints lw 2 pt 5 title "64-bit, 5 % bad", \
     data using 1:(strcol(2) eq "clean" && $3 == 32 ? $4 : 1/0) with linespoints lw 2 pt 6 title "32-bit SSE2, 0 % bad", \
     data using 1:(strcol(2) eq "bad5" && $3 == 32 ? $4 : 1/0) with linespoints lw 2 pt 4 title "32-bit SSE2, 5 % bad", \
     data using 1:(strcol(2) eq "clean" && $3 == 64 ? $5 : 1/0) with lines dt 2 lw 2 lc rgb "gray40" title "memchr counter"
