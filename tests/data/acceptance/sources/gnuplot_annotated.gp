# Impulses and steps with a grid, an arrow, a label turned by 90 degrees and a
# free label with a semicolon and a comma in it; the page is ejected at the end.
set terminal hpgl 4 eject
set samples 25
set grid
set label 1 "peak; x=2, y=4" at 2.2,4.2
set label 2 "turned" at 8,1 rotate by 90
set arrow 1 from 4,4 to 2.1,4.0
set xrange [0:10]
set yrange [0:5]
plot 4*exp(-(x-2)**2) title "impulses" with impulses, \
     floor(x)/3.0 title "steps" with steps
