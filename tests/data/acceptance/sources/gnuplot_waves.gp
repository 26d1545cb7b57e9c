# Two damped waves and a set of measured points, six pens, title, axis labels and key.
set terminal hpgl 6
set samples 60
set title "Damped waves"
set xlabel "time [s]"
set ylabel "amplitude"
set key top right
plot [0:10] exp(-x/4)*sin(2*x) title "sine" with lines, \
     exp(-x/4)*cos(2*x) title "cosine" with linespoints pt 2, \
     '-' title "measured" with points pt 6
0.5 0.7
2 -0.3
3.5 0.4
5 -0.2
7 0.15
9 -0.05
e
