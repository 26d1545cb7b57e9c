// The program's own 8x8 bitmap font, the one font the graphics screen writes
// text in: one glyph per byte value, eight rows from the top, bit 7 the left
// column. Space to '~' are drawn; control codes are blank, higher codes a box.
#pragma once

#include <cstdint>

namespace kestrova {

extern const uint8_t kFont8x8[256][8];

}  // namespace kestrova
