#include "core/dxf_units.h"

#include <cstring>
#include <strings.h>

namespace kestrova {

namespace {

// A plotter unit is 0.025 mm: 40 to the millimetre, 1016 to the inch.
const DxfUnit kUnits[] = {
    {"mm", "millimetres", 0.025, 4},
    {"cm", "centimetres", 0.0025, 5},
    {"m", "metres", 0.000025, 6},
    {"inch", "inches", 1.0 / 1016.0, 1},
    {"plotter", "plotter units", 1.0, 0},
};

}  // namespace

const DxfUnit* dxfUnitOfScale(float scale) {
  for (const DxfUnit& u : kUnits)
    if (static_cast<float>(u.factor) == scale) return &u;
  return nullptr;
}

const DxfUnit* dxfUnitNamed(const std::string& name) {
  for (const DxfUnit& u : kUnits)
    if (strcasecmp(name.c_str(), u.name) == 0) return &u;
  return nullptr;
}

const char* dxfUnitNames() { return "mm, cm, m, inch or plotter"; }

}  // namespace kestrova
