// The translation interpreter: reads a plot file command by command and turns
// it into DXF entities or a clipped plot, through the stroke output, the DXF
// writer and the clipped plot writer. The display has its own interpreter.
#pragma once

#include "plotlang/plot_stream.h"
#include "translate/translation_run.h"

namespace kestrova {

// Starts a run of run.output and run.zoom: the run mode, the counters, the
// positions and the user scaling flag of the interpreter state; the dialect of
// the selected plotter; the clip window from the view now set (setClipWindow);
// the reset of the interpreter state; the fit's range and rotation from the
// plotting range (fit off, factor 1). The driver may then change run.fit and
// call chooseFitFactor before interpreting.
void prepareTranslation(TranslationRun& run);

// Interprets `stream` from where it stands to its end, an end-of-plot command,
// an Esc from run.hooks, or an unrecognised command (reported as error 18).
// DXF runs write through the DXF writer into run.out (the driver writes the
// prologue and the epilogue around this); plot runs write the clipped plot to
// run.out. The ignored-command log gets its entries when run.log is set.
// While it runs, the DXF writer's output and entity counter are the run's;
// afterwards its output is as before and it has no entity counter.
TranslationEnd interpretTranslation(PlotStream& stream, TranslationRun& run);

// A run that only watches a plot: from the start of `stream`, with the
// selected plotter, as a DXF run into nothing, every move shown to `tap` and
// the keys asked of `hooks` (nullptr: none). The interpreter state is the
// run's own while it lasts and as it was afterwards.
TranslationEnd watchTranslation(PlotStream& stream, StrokeTap& tap, TranslationHooks* hooks);

}  // namespace kestrova
