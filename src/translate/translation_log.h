// The ignored-command log of a translation: the text entries for commands the
// translation passes over, and for circles and labels a zoomed run leaves out,
// with the opening and closing lines the driver writes around them.
#pragma once

#include <cstdint>

#include "translate/output_sink.h"
#include "translate/translation_run.h"

namespace kestrova {

// "Commands ignored during creation of: PATH", with no line end after it.
void writeLogOpening(OutputSink& log, const char* targetPath);
// "\nCompleted.\n", "\nAborted.\n" or "\nError termination.\n".
void writeLogClosing(OutputSink& log, TranslationEnd end);

// The entries; each does nothing when `log` is nullptr (logging off).
// An ignored command: "\nMNEMONIC: " (its parameters follow from the pass-through copy).
void logIgnoredCommand(OutputSink* log, const char* mnemonic);
// A circle left out: "\nFollowing circle at X,Y:" at the current output point.
void logCircle(OutputSink* log, int32_t x, int32_t y);
// A label left out: "\nMNEMONIC at X,Y: " (its text follows from the label copy).
void logLabel(OutputSink* log, const char* mnemonic, int32_t x, int32_t y);

}  // namespace kestrova
