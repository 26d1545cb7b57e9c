// The polyline-encoded (PE) decoder of HPGL: turns the base-64 (or base-32)
// pen selections and coordinate pairs of one PE command into pen changes and
// points, which the running interpreter draws or writes through PolylineOutput.
#pragma once

#include <cstdint>

#include "plotlang/plot_stream.h"

namespace kestrova {

// What the decoder hands its pens and points to: the display interpreter draws
// them, the translation interpreter writes them.
struct PolylineOutput {
  virtual ~PolylineOutput() = default;
  // A pen selected inside the command (never -1). The decoder has already set
  // the line thickness (screen form in a display run, plotter units otherwise)
  // and, in a DXF run, the selected pen.
  virtual void penSelected(int32_t pen) = 0;
  // The next point of the polyline in plotter units, after user scaling; the
  // current plot position is already updated and the pen-down flag of the
  // interpreter state says whether the move draws. The output moves its own
  // current point (screen position or output point) there. Returning false
  // (the graphics were closed) stops the command at once.
  virtual bool pointReached(int32_t x, int32_t y, bool zoom) = 0;
};

// Decodes one number of `base` (64 or 32) with `fractionalBits` in force.
// Returns false (and leaves `value` alone) when the file ends inside it. There
// is no limit on its length; digits past the sixth carry no weight in 32 bits.
bool decodePeNumber(PlotStream& stream, int base, int16_t fractionalBits, int32_t& value);

// Decodes a PE command from just after its mnemonic up to and including the
// semicolon or the end of the file. `zoom` is passed on to every point. Returns
// 1, or 0 when `output` stopped the command (the display's graphics closed).
int decodePeCommand(PlotStream& stream, PolylineOutput& output, bool zoom);

}  // namespace kestrova
