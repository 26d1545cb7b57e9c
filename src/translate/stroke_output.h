// The stroke output of a translation: the one way a pen stroke reaches the DXF
// writer or the clipped plot writer (dropped with the pen up, clipped in zoomed
// runs, fitted on request), and the clip window and fit behind it.
#pragma once

#include <cstdint>

#include "translate/translation_run.h"

namespace kestrova {

// The clip window of the interpreter state from the viewer's view (zoom, pan,
// screen extents), the selected plotter's plotting range and rotation and the
// configured aspect ratio. A view of Z = 1, no pan, extents 1 and 1 and an
// aspect of 1 gives the whole plotting range. Never fails: degenerate views
// give a degenerate (but finite) window.
void setClipWindow();

// The fit factor for the clip window and `fit`'s range and rotation, stored in
// fit.factor: the smaller of the two axis ratios. An axis on which the clip
// window has no extent sets no limit; with none on either axis the factor is 1.
void chooseFitFactor(FitSettings& fit);

// A point of the clip window in the output range (truncated toward zero).
PlotPoint fitPoint(const FitSettings& fit, int32_t x, int32_t y);

// An arc in plotter units with its angles in whole degrees (start <= end).
struct ArcGeometry {
  int32_t cx, cy, r;
  double start, end;  // degrees
};
// The arc as fitPoint maps it: centre fitted, radius scaled, angles turned
// with the drawing.
ArcGeometry fitArc(const FitSettings& fit, const ArcGeometry& arc);

// One pen stroke in plotter units: nothing with the pen up; with `zoom`,
// clipped to the clip window (nothing when none of it is inside); fitted when
// the run's fit is enabled; then written as a DXF segment (layer and line type
// from the interpreter state) or as a clipped-plot stroke, and counted.
void outputStroke(TranslationRun& run, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool zoom);

}  // namespace kestrova
