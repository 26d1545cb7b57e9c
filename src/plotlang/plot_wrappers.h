// The printer wrappers around the HP-GL/2 of today's plot files, skipped by
// both interpreters in the HPGL dialect: PCL escape sequences (ESC E, ESC&...,
// ESC*... with their raster data, ESC(..., ESC)...), the universal exit
// ESC%-12345X, PJL lines (@PJL ...), and the PCL content between ESC%#A
// (leave HP-GL/2) and the next ESC%#B (enter HP-GL/2). The plotter's own
// device-control sequences (ESC . x) are not wrappers.
#pragma once

#include <cstdint>

#include "plotlang/plot_reader.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

// A colour of a palette: red, green and blue, 0 to 255 each.
struct PaletteColour {
  double r = 0, g = 0, b = 0;
};

// The palette a plot's PCL sets (simple colour ESC*r#U, Configure Image Data
// ESC*v#W with its data, the colour components ESC*v#A, #B and #C and their
// assignment to an index, ESC*v#I), for an interpreter that draws the pens in
// their colours: the palette PCL and HP-GL/2 share, index i is HP-GL/2's pen
// i. The wrapper reader keeps here what the sequences build up (the colour
// space, the black and white references, the components) and tells the
// interpreter, through the three calls below, what became of the palette.
class PclPalette {
 public:
  virtual ~PclPalette() = default;
  // The printer's start (ESC E, and a new drawing): device RGB, references
  // 0 and 255, components 0.
  void reset();

  // ESC E: the printer's own palette; for the interpreter, its own pen colours.
  virtual void defaultPalette() = 0;
  // A new palette of `size` entries (2 to 256) in `colours`; `fixed` for
  // simple colour's, which nothing but a new palette changes.
  virtual void createPalette(int size, const PaletteColour* colours, bool fixed) = 0;
  // ESC*v#I: entry `index` (0 to 255) takes `colour`; the interpreter leaves
  // a fixed palette, and an index beyond its palette, as they are.
  virtual void assignColour(int index, const PaletteColour& colour) = 0;

  // What the wrapper reader found: ESC*r#U's value; CID's data, `length`
  // bytes of it; component 0, 1 or 2 (ESC*v#A, #B, #C); ESC*v#I's index.
  void simpleColour(int64_t mode);
  void configureImageData(const uint8_t* data, int length);
  void component(int which, double value);
  void assignIndex(int64_t index);

 private:
  int space_ = 0;  // 0 device RGB, 1 device CMY, 2 colorimetric RGB, 3 and 4 not RGB
  double black_[3] = {0, 0, 0}, white_[3] = {255, 255, 255};
  double components_[3] = {0, 0, 0};
};

// What a sequence after ESC was.
enum WrapperSequence {
  kNotAWrapper = 0,     // nothing was read beyond `second`: ESC . or a byte of no sequence
  kWrapperSkipped = 1,  // a PCL or PJL sequence, read whole
  kWrapperPclPart = 2,  // ESC%#A: the PCL part up to the next ESC%#B was skipped too
};

// Called with ESC and the byte after it (`second`) already read: reads the
// rest of a wrapper sequence (and after ESC%#A the PCL content up to and
// including the next ESC%#B, or to the end of the file). ESC . and the end
// of the file are no wrapper. Never reads past the end of the file. The
// palette sequences among them go to `palette` when there is one.
WrapperSequence skipWrapperSequence(PlotStream& stream, int second, PclPalette* palette = nullptr);

// True for the mnemonic that starts a PJL line ("@P"); the caller then skips
// the rest of the line with skipPjlLine.
inline bool isPjlLine(const Mnemonic& m) {
  return m.text[0] == '@' && m.text[1] == 'P';
}
// Reads up to and including the next LF (or to the end of the file).
void skipPjlLine(PlotStream& stream);

// For an interpreter that draws nothing of them: reads past what the extended
// reading of HPGL knows beyond the tables, just after the mnemonic `m` - a PCL
// or PJL wrapper, a PJL line, an HP-GL/2 command without a slot with its
// parameters (quoted text included; BZ and BR too, so an interpreter that
// draws them tests for them first), BL's label text up to `labelTerminator`
// and SM's one character. True when it read one of them; false (nothing read)
// for anything else, in the other dialects and with the strict vocabulary.
// A wrapper's palette sequences go to `palette` when there is one.
bool skipBeyondTheTables(PlotStream& stream, Dialect dialect, const Mnemonic& m,
                         uint8_t labelTerminator, PclPalette* palette = nullptr);

}  // namespace kestrova
