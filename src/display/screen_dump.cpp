#include "display/screen_dump.h"

#include <cmath>
#include <cstdio>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/printkit/framebuffer_pixels.h"
#include "platform/printkit/print_kit.h"
#include "platform/printkit/spooler.h"
#include "platform/system/tick_clock.h"

namespace kestrova {

namespace {

constexpr int kErrorCantOpenPrinter = 22;
constexpr int kKeyEscape = 27;
constexpr int kBoxHeight = 22;
constexpr const char* kWidestText = "Pct Done: 100% ";

int16_t factor(double value) {
  if (!(value > 0)) return 0;  // NaN too
  return static_cast<int16_t>(value >= 32767 ? 32767 : std::trunc(value));
}

}  // namespace

DumpProgressBox::DumpProgressBox(Framebuffer& screen, Presenter* p) : fb(screen), presenter(p) {
  width = fb.textWidth(kWidestText);
  haveSaved = fb.getImage(fb.maxX() - width - 1, fb.maxY() - 23, fb.maxX(), fb.maxY(), saved);
}

int DumpProgressBox::update(int32_t done, int32_t total) {
  if (haveSaved) {
    const int32_t p =
        total > 0 ? static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total) : 100;
    char text[32];
    std::snprintf(text, sizeof text, "Pct Done: %ld%%", static_cast<long>(p));
    const int maxX = fb.maxX(), maxY = fb.maxY();
    if (p < 50) {
      fb.bar(maxX - width - 1, maxY - 23, maxX, maxY);
      fb.outTextXY(maxX - width, maxY - 22, text);
      fb.outTextXY(maxX - width, maxY - 11, "ESC Aborts");
    } else {
      if (!moved) {
        fb.putImage(maxX - width - 1, maxY - 23, saved);
        haveSaved = fb.getImage(0, 0, width + 1, 23, saved);
        moved = true;
      }
      if (haveSaved) {
        fb.bar(0, 0, width, kBoxHeight);
        fb.outTextXY(0, 0, text);
        fb.outTextXY(0, 11, "ESC Aborts");
      }
    }
  }
  if (presenter == nullptr) return 0;
  presenter->presentSoon();
  if (!presenter->keyWaiting()) return 0;
  return presenter->pollKey() == kKeyEscape ? 1 : 0;
}

void DumpProgressBox::restore() {
  if (!haveSaved) return;
  if (moved)
    fb.putImage(0, 0, saved);
  else
    fb.putImage(fb.maxX() - width - 1, fb.maxY() - 23, saved);
}

std::string printerDeviceName(int port) {
  static const char* const kNames[] = {"LPT1", "LPT2", "COM1", "COM2",
                                       "COM3", "COM4", "KESTRV.PRN"};
  return port >= 0 && port <= kPrinterPortFile ? kNames[port] : "";
}

DumpScale dumpScaleFactors(int maxX, int maxY, int xasp, int yasp, int hDpi, int vDpi,
                           double printerAspect, int pageOrientation) {
  const float r = xasp != 0 ? static_cast<float>(yasp) / static_cast<float>(xasp) : 1.0f;
  const double h = hDpi, v = vDpi, mx = maxX, my = maxY;
  DumpScale s;
  if (pageOrientation == 0) {
    s.horizontal = factor(h * 7799.999999992549 / mx);
    s.vertical = factor(v * (7.8 * r / mx) * 1000 * printerAspect);
  } else {
    s.horizontal = factor(v * (6.9 / r / my) * 1000);
    s.vertical = factor(h * 6900 / my * printerAspect);
  }
  return s;
}

bool dumpScreenOn(Framebuffer& fb, Presenter* presenter,
                  const std::function<void()>& closeGraphics, int printerPort,
                  int pageOrientation) {
  PrintKit kit;
  kit.usePrinterDefinitions(reinterpret_cast<const uint8_t*>(&settings.printer), 1);
  const bool opened = printerPort == kPrinterPortSpooler
                          ? kit.openSpooler(spoolerQueueFromEnvironment(), 1)
                          : !printerDeviceName(printerPort).empty() &&
                                kit.openOutput(printerDeviceName(printerPort), 1);
  if (!opened) {
    if (closeGraphics) closeGraphics();
    showError(kErrorCantOpenPrinter);
    return false;
  }
  kit.setOrientation(pageOrientation != 0 ? 1 : 0);
  const int background = graphicsBackgroundColour();
  kit.setPaperColour(background);

  // The box's drawing state, given back afterwards.
  const int fillColour = fb.fillColor();
  const TextDirection direction = fb.textDirection();
  const int textSize = fb.textSize();
  const HorizontalJustify justifyX = fb.horizontalJustify();
  const VerticalJustify justifyY = fb.verticalJustify();
  fb.setTextStyle(TextDirection::kHorizontal, 1);
  fb.setTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  fb.setFillColor(background);

  DumpProgressBox box(fb, presenter);
  kit.setProgressCallback([&box](int32_t done, int32_t total) { return box.update(done, total); });
  int xasp = 10000, yasp = 10000;
  fb.aspectRatio(xasp, yasp);
  const DumpScale scale =
      dumpScaleFactors(fb.maxX(), fb.maxY(), xasp, yasp, settings.printer.horizontalDpi,
                       settings.printer.verticalDpi, settings.printerAspect, pageOrientation);
  kit.setScale(scale.horizontal, scale.vertical);
  // A printer that takes nothing is given up after the Plotter Timeout's
  // worth of waiting, in its ticks.
  kit.setStallMilliseconds(int64_t{timeoutTicks(settings.plotterTimeout)} * 10000 / 182);
  kit.printScreen(FramebufferPixels(fb));
  // Whatever failed after the open (a full disk, a printer whose writes fail
  // or that stalled, a queue that refused the job) shows when it closes.
  const bool printed = kit.closeOutput(1);

  box.restore();
  fb.setFillColor(fillColour);
  fb.setTextStyle(direction, textSize);
  fb.setTextJustify(justifyX, justifyY);
  if (presenter != nullptr) presenter->present();
  if (!printed) showError(kErrorPrinting, kit.failureReason().c_str());
  return true;
}

}  // namespace kestrova
