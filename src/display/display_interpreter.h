// The display interpreter: draws a plot file on the graphics screen, command
// by command from the start of the file to its end, through the interpreter
// state's transformations, answering Esc and F1 between commands.
#pragma once

#include "plotlang/plot_stream.h"

namespace kestrova {

// How a drawing ended.
enum DisplayResult : int {
  kDisplayFailed = 0,   // an error was reported and the graphics are closed
  kDisplayDone = 1,     // the end of the file, or Esc
  kDisplayMaxZoom = 3,  // the graphics were closed by "Maximum Zoom Exceeded."
};

// Where the drawing looks for keys between commands.
struct DisplayKeys {
  virtual ~DisplayKeys() = default;
  // The code of a waiting key (DOS convention), or 0; never waits.
  virtual int pollKey() = 0;
  // F1 during a drawing: the help box for a drawing in progress, which waits
  // for a key; the drawing then goes on.
  virtual void showDrawingHelp() = 0;

  // The keys a drawing answers: Esc stops it, F1 shows the help box.
  static constexpr int kStopKey = 27;
  static constexpr int kHelpKey = -59;
  // The look between two steps of a drawing: F1 shows the help box and the
  // drawing goes on; true when Esc stops the drawing.
  bool stopsDrawing() {
    const int key = pollKey();
    if (key == kHelpKey) showDrawingHelp();
    return key == kStopKey;
  }
};

// Draws `stream` from where it stands (the caller rewinds it) on the open
// graphics screen, with the view the interpreter state holds (screen extent,
// zoom, pan; run mode display). `keys` may be nullptr: no keys are read.
int displayPlot(PlotStream& stream, DisplayKeys* keys);

}  // namespace kestrova
