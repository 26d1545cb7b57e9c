// The screen dump: the viewer's "*" prints the picture on the graphics screen
// on the installed printer through the print kit, to the device the Printer
// Port setting names, with a small progress box through which Esc stops it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/graphics/framebuffer.h"
#include "platform/graphics/presenter.h"

namespace kestrova {

// Printer Port values: LPT1, LPT2, COM1..COM4, the file KESTRV.PRN in the
// current directory, and the system's print spooler (the queue named by
// KESTROVA_PRINTER, else the default queue).
constexpr int kPrinterPortFile = 6;
constexpr int kPrinterPortSpooler = 7;
constexpr int kPrinterPortCount = 8;

// The device the kit opens for a Printer Port value: "LPT1" .. "COM4",
// "KESTRV.PRN", or "" for the spooler and for a value outside 0..7.
std::string printerDeviceName(int printerPort);

// The scale factors, thousandths of a printer dot per screen pixel, for a
// screen of highest coordinates `maxX`, `maxY` whose pixels have the aspect
// `xasp` : `yasp`, a printer of `hDpi` x `vDpi` and the Printer Aspect Ratio.
// Portrait (orientation 0) spreads the screen's width over 7.8 inches of
// paper, landscape its height over 6.9 inches. Each is cut to 0..32767.
struct DumpScale {
  int16_t horizontal = 0, vertical = 0;
};
DumpScale dumpScaleFactors(int maxX, int maxY, int xasp, int yasp, int hDpi, int vDpi,
                           double printerAspect, int pageOrientation);

// The progress box of a dump: bottom right for the first half, top left for
// the second; the picture under it is put back each time it leaves a corner.
// Without room for the copy of that picture it draws nothing.
struct DumpProgressBox {
  Framebuffer& fb;
  Presenter* presenter;  // shows the box and gives the keys; may be nullptr
  int width = 0;         // of "Pct Done: 100% "
  Image saved;
  bool haveSaved = false;
  bool moved = false;

  DumpProgressBox(Framebuffer& screen, Presenter* presenter);
  // The kit's progress callback: 1 when Esc was pressed (any key is taken).
  int update(int32_t done, int32_t total);
  // Puts back the picture under the box where it stands now.
  void restore();
};

// Dumps `screen` (shown by `presenter`, nullptr off screen, which also reads
// the keys). True when the dump ran, whole or stopped with Esc, and the
// graphics screen is still open with its picture as it was; false when the
// device could not be opened: `closeGraphics` (when given) has then been
// called and message 22 shown; without it the box stood over the graphics,
// which are still open.
bool dumpScreenOn(Framebuffer& screen, Presenter* presenter,
                  const std::function<void()>& closeGraphics, int printerPort,
                  int pageOrientation);

}  // namespace kestrova
