// Code page 437, the character set of the text screen's cells, and its
// Unicode forms: what a terminal shows for each cell and how typed characters
// come back into the screen's character set.
#pragma once

#include <cstdint>

namespace kestrova {

// The Unicode character that shows byte `ch` (0 shows as a blank, 1..31 and
// 127 as the DOS glyphs: faces, arrows, the house).
char32_t cp437ToUnicode(uint8_t ch);
// The code page 437 byte for a Unicode character, or -1 when it has none.
// ASCII 32..126 maps to itself.
int unicodeToCp437(char32_t c);
// A plain ASCII stand-in for byte `ch` for terminals without Unicode.
char cp437ToAscii(uint8_t ch);

}  // namespace kestrova
