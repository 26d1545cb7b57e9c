// The units a DXF drawing can be made in: each an exact factor from plotter
// units (0.025 mm) and the code the DXF header's $INSUNITS gives it. The DXF
// Scale Factor names a unit when it is that factor as the settings record
// holds it (a single-precision number); the writer then scales by the exact
// factor and says the unit in the header.
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

struct DxfUnit {
  const char* name;  // as typed: "mm", "inch", "plotter"
  const char* label; // as shown: "millimetres"
  double factor;     // drawing units per plotter unit
  int16_t insunits;  // $INSUNITS; 0 = none written
};

// The unit `scale` (a DXF Scale Factor) stands for; nullptr when none.
const DxfUnit* dxfUnitOfScale(float scale);
// The unit of that name ("mm", "cm", "m", "inch", "plotter"; any case);
// nullptr when none.
const DxfUnit* dxfUnitNamed(const std::string& name);
// "mm, cm, m, inch or plotter", for messages.
const char* dxfUnitNames();

}  // namespace kestrova
