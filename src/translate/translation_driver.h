// The translation driver: runs one translation of a plot file from start to
// finish (output options, names, overwrite questions, temporary output, the
// progress window, Esc), puts the finished file in place and writes the log.
#pragma once

#include <string>

#include "translate/translation_run.h"

namespace kestrova {

class PlotStream;

// How a translation ended.
enum TranslateResult : int {
  kTranslateFailed = 0,    // an error was reported; no target made or changed
  kTranslateDone = 1,      // the target was written (and the log, when on)
  kTranslateDeclined = 2,  // an overwrite was refused; nothing created
  kTranslateAborted = 3,   // Esc; the log (when on) stays, no target
};

// Help categories of the progress window.
constexpr int kDxfProgressHelpCategory = 6;
constexpr int kPlotProgressHelpCategory = 7;

// Runs one translation of `stream` (opened and later closed by the caller)
// into a DXF file or a clipped plot file. A zoomed run asks the output
// options and clips to the view in the interpreter state; an unzoomed run
// expects the neutral view. The aspect ratio setting and the current help
// category are as before when it returns.
int translatePlot(PlotStream& stream, TranslationOutput output, bool zoomed);

// The main menu's "Translate plot to DXF" and the -D action: opens the
// selected plot with the Plot File Extension (error 0 when it cannot), sets
// the neutral view and translates it to NAME.DXF in the default directory.
// kTranslateDone (1) only when the DXF was written.
int translatePlotToDxf();

// Opens the plot file at `path` for reading; false after the error is shown:
// error 0 for a file that does not exist, else error 29 with why it cannot be
// read (a directory, a FIFO or a device is no plot).
bool openPlotFileForReading(PlotStream& stream, const std::string& path);

// The files of a run for the plot file `plotPath`, each in the default
// directory: NAME.DXF and NAME.LOG in the case of the plot's extension, and
// the clipped plot KESTRV + Plot File Extension.
std::string dxfTargetName(const std::string& plotPath);
std::string logFileName(const std::string& plotPath);
std::string clippedPlotTargetName();

// Called after a zoomed plot has taken its name, with that name, in place of
// the hand-over to Send plot (asked first, closed with the box); nullptr (the
// start) is that hand-over. Tests put a recorder here.
using ZoomedPlotSender = void (*)(const std::string& path);
void setZoomedPlotSender(ZoomedPlotSender sender);

}  // namespace kestrova
