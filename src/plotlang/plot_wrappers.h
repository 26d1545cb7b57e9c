// The printer wrappers around the HP-GL/2 of today's plot files, skipped by
// both interpreters in the HPGL dialect: PCL escape sequences (ESC E, ESC&...,
// ESC*... with their raster data, ESC(..., ESC)...), the universal exit
// ESC%-12345X, PJL lines (@PJL ...), and the PCL content between ESC%#A
// (leave HP-GL/2) and the next ESC%#B (enter HP-GL/2). The plotter's own
// device-control sequences (ESC . x) are not wrappers.
#pragma once

#include "plotlang/plot_reader.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

// What a sequence after ESC was.
enum WrapperSequence {
  kNotAWrapper = 0,   // nothing was read beyond `second`: ESC . or a byte of no sequence
  kWrapperSkipped = 1,  // a PCL or PJL sequence, read whole
  kWrapperPclPart = 2,  // ESC%#A: the PCL part up to the next ESC%#B was skipped too
};

// Called with ESC and the byte after it (`second`) already read: reads the
// rest of a wrapper sequence (and after ESC%#A the PCL content up to and
// including the next ESC%#B, or to the end of the file). ESC . and the end
// of the file are no wrapper. Never reads past the end of the file.
WrapperSequence skipWrapperSequence(PlotStream& stream, int second);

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
bool skipBeyondTheTables(PlotStream& stream, Dialect dialect, const Mnemonic& m,
                         uint8_t labelTerminator);

}  // namespace kestrova
