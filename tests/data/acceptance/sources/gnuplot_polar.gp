# A polar rose and a circle drawn as a parametric curve in a multiplot of two
# panels, eight pens.
set terminal hpgl 8
set samples 90
set multiplot layout 1,2 title "Rose and circle"
set polar
set size ratio -1
unset key
plot cos(3*t) lt 3
unset polar
set parametric
set trange [0:2*pi]
plot cos(t), sin(t) lt 5
unset multiplot
