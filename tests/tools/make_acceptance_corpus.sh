#!/bin/sh
# Writes the acceptance corpus of plot files again from its sources, with the
# programs that made it: gnuplot, pstoedit, fig2dev, Inkscape, and the sample
# plots that come with hp2xx. Not part of the build or the tests, which use the
# committed files; run it by hand after changing a source, then look at what
# changed with git diff.
#
#     tests/tools/make_acceptance_corpus.sh
#
# Needs gnuplot, pstoedit (with ghostscript), fig2dev, inkscape (with
# python3-lxml and python3-numpy for its HPGL export) and the hp2xx package's
# documentation. A program that is missing is reported and its files are left
# as they are.
set -u
here=$(cd "$(dirname "$0")/../data/acceptance" && pwd)
src="$here/sources"
cd "$here" || exit 1

have() { command -v "$1" >/dev/null 2>&1 || { echo "skipped: $1 is not installed" >&2; return 1; }; }

if have gnuplot; then
  for name in gnuplot_waves gnuplot_annotated gnuplot_polar; do
    gnuplot -e "set output '$name.plt'" "$src/$name.gp"
  done
fi

if have pstoedit; then
  # The driver's "not very elaborated" notice goes to standard error.
  pstoedit -q -f hpgl "$src/text.ps" pstoedit_text.plt 2>/dev/null
  pstoedit -q -f "hpgl:-rot90" "$src/text.ps" pstoedit_text_rot90.plt 2>/dev/null
  pstoedit -q -f hpgl "$src/curves.ps" pstoedit_curves.plt 2>/dev/null
  pstoedit -q -f "hpgl:-penplotter" "$src/curves.ps" pstoedit_curves_penplotter.plt 2>/dev/null
  pstoedit -q -f hpgl "$src/fills.ps" pstoedit_fills.plt 2>/dev/null
  pstoedit -q -f pcl "$src/fills.ps" pstoedit_fills_pcl.plt 2>/dev/null
  pstoedit -q -f plot-pcl "$src/text.ps" pstoedit_text_plot_pcl.plt 2>/dev/null
fi

if have graph; then
  # GNU plotutils: HP-GL/2 with its Hershey lettering as PM/EP strokes, and
  # the same inside PCL 5.
  graph -T hpgl -X "time" -Y "value" -L "plotutils graph" <"$src/plotutils_points.txt" >plotutils_graph.plt
  graph -T pcl -m 2 <"$src/plotutils_points.txt" >plotutils_graph_pcl.plt
fi

if have fig2dev; then
  fig2dev -L ibmgl "$src/fig2dev_shapes.fig" fig2dev_shapes.plt
fi

if have inkscape; then
  # Inkscape names the export by its type; the corpus wants .plt.
  inkscape --export-type=hpgl --export-filename="$here/inkscape_drawing.hpgl" \
    "$src/inkscape_drawing.svg" 2>/dev/null && mv inkscape_drawing.hpgl inkscape_drawing.plt
fi

samples=/usr/share/doc/hp2xx/hp-tests
if [ -d "$samples" ]; then
  for sample in arcs.hp ascii.hp charsize.hp colors.hp di.hp lo.hp lt.hp iw.hp ul.hp \
                fill.plt fwedges.plt pw.hpg ci.hp bz.hp cp.hp dt.plt ew.hpg symbols.hp \
                win_1.hp.gz acad.hp.gz 286x192.5_lh.hpg.gz; do
    base=${sample%.gz}
    base=${base%.*}
    name=hp2xx_$(echo "$base" | tr . _)
    case $sample in
      *.gz) gzip -dc "$samples/$sample" >"$name.plt" ;;
      *) cp "$samples/$sample" "$name.plt" ;;
    esac
  done
else
  echo "skipped: $samples is not there (package hp2xx)" >&2
fi
