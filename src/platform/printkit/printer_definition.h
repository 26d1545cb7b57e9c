// A printer definition as the print kit reads it: the 444-byte record of the
// printer library, decoded field by field from its bytes, and its control
// sequences with their placeholders expanded. Every read stays inside the
// record, whatever offsets and placeholders a hostile record holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

constexpr std::size_t kPrinterRecordSize = 444;
constexpr int kSequenceSlots = 11;
constexpr std::size_t kSequenceArea = 92;  // offsets of the sequences count from here
constexpr uint8_t kSequenceEnd = 255;

// Control sequence slots the kit sends.
enum SequenceSlot : int {
  kSlotOpen = 0,        // when the output is opened
  kSlotClose = 1,       // when the output is closed, last
  kSlotImageStart = 2,  // before the first raster line
  kSlotImageEnd = 3,    // after the last raster line
  kSlotLineStart = 4,   // at the start of every raster line
  kSlotLineEnd = 5,     // at the end of every raster line
  kSlotPageEnd = 6,     // when the output is closed after a page, before slot 1
};

// The fields of a record the kit uses.
struct PrinterFields {
  std::string name;        // the first 24 characters, blanks kept
  bool reverseBits = false;
  int shiftLeft = 0;
  uint8_t orMask = 0;
  uint8_t addValue = 0;
  uint8_t doubledByte = 0;  // 0: no byte is doubled
  char graphicsMode = 'V';
  int dotsPerByte = 8;
  int dotsPerPass = 8;
  int bandDots = 8;
  int horizontalDpi = 0;
  int verticalDpi = 0;
  int queryValue = 0;
  int verticalStep = 0;
  int passCount = 1;  // 4 for the modes C and Q, else 1
  // The line start selects an ESC/P graphics density whose pins cannot fire
  // in two neighbouring columns (ESC Y, ESC Z, ESC * 2, 3, 40 and 72): each
  // line of column graphics then goes in two passes, even and odd columns.
  bool noAdjacentDots = false;
};

// Whether `lineStart` (the bytes of a line start sequence) selects such a
// density: its first graphics command is ESC Y, ESC Z or ESC * m with m one
// of 2, 3, 40, 72.
bool selectsNoAdjacentDots(const std::vector<uint8_t>& lineStart);

// Decodes `record` (kPrinterRecordSize bytes).
PrinterFields decodePrinterFields(const uint8_t* record);

// The raw bytes of control sequence `slot`: from its offset up to its 255 end,
// or to the end of the record when the end is missing. Empty for a slot
// outside 0..10 or an offset outside the sequence area.
std::vector<uint8_t> sequenceBytes(const uint8_t* record, int slot);

// The values a placeholder can name, for the raster line being sent.
struct PlaceholderValues {
  int32_t columns = 0;        // C: graphics columns in the current line
  int32_t bytesPerLine = 0;   // W: data bytes of the current line
  int32_t lines = 0;          // S: raster lines of the image
  int32_t lineNumber = 0;     // I: the current raster line, from 0
  int32_t passLines = 0;      // P: dot rows carried by the current line
  int32_t horizontalDpi = 0;  // H, M, R
  int32_t verticalDpi = 0;    // U, V
  int32_t x = 0;              // X: horizontal position of the line's first dot
  int32_t y = 0;              // Y: vertical position of the line's top row
  int32_t passes = 1;         // B: the pass count
};

// Appends sequence `slot` of `record` to `out` with its placeholders replaced:
// "<$n>" inserts sequence n (nested at most a few deep, so a sequence that
// names itself ends; at most a few thousand bytes in all), "<Vf>" writes value V in form f (0 or A decimal, 1..5
// decimal in that many digits, B one byte, H two bytes high first, L two
// bytes low first). A "<" that does not open a placeholder is sent as it is.
void appendSequence(std::vector<uint8_t>& out, const uint8_t* record, int slot,
                    const PlaceholderValues& values);

// Writes `value` in form `form` to `out`; false for a form the kit does not know.
bool writePlaceholderValue(std::vector<uint8_t>& out, int32_t value, char form);

}  // namespace kestrova
