#include "display/help_overlay.h"

#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {

namespace {

const char* const kKeyLines[] = {
    "Key          Function",
    "-----------  --------------------------",
    "Up Arrow     Pan up one half screen",
    "Down Arrow   Pan down one half scrren",
    "Left Arrow   Pan left one half screen",
    "Right Arrow  Pan right one half screen",
    "Keypad +     Zoom in",
    "Keypad -     Zoom out",
    "Home         Upper left corner",
    "End          Lower left corner",
    "PgUp         Upper right corner",
    "PgDn         Lower right corner",
    "Ins          Center",
    "Del          Restore initial view",
    "F            Fit the whole drawing",
    "U            Show pen-up travel",
    "BackSpace    Restore previous view",
    "Return       Leave display mode",
    "*            Dump image to printer",
    "P            Make zoomed plot",
    "D            Make zoomed DXF",
    "O            Show optimised pen-up travel",
};
const char* const kMouseKeyLines[] = {"Left Button  Zoom Window", "Right Button Pan",
                                      "Drag Right   Pan with the pointer",
                                      "Wheel        Zoom at the pointer"};

const char* const kDrawingLines[] = {
    "Kestrova is generating a drawing on ", "on the screen.  You can abort this",
    "process by hitting the ESC key after",  "exiting this screen.  Otherwise, when",
    "the drawing completes, you may hit the", "help key again for the available",
    "options.",
};
const char* const kMouseDrawingLines[] = {"Your mouse will be active on the", "graphics screen."};
const char* const kContinueLine = "   >>> Hit any key to continue <<<";

// A colour setting as a colour of the screen: 15 when the mode has no such colour.
int settingColour(int16_t value, int maxColour) {
  return value > maxColour || value < 0 ? 15 : value;
}

// The Graphics Background colour, or 0 when the mode has no such colour.
int backgroundColour(int maxColour) {
  const int c = graphicsBackgroundColour();
  return c > maxColour ? 0 : c;
}

}  // namespace

void showHelpOverlay(HelpOverlay variant, bool withMouse) {
  Framebuffer& fb = graphicsScreen();
  Presenter* presenter = graphicsPresenter();
  if (!fb.isOpen()) return;
  const int maxColour = fb.maxColor();
  const int savedColour = fb.color();
  const LineStyle savedStyle = fb.lineStyle();
  const uint16_t savedPattern = fb.linePattern();
  const int savedX = fb.getX(), savedY = fb.getY();
  const TextDirection savedDirection = fb.textDirection();
  const int savedSize = fb.textSize();
  const HorizontalJustify savedJustifyX = fb.horizontalJustify();
  const VerticalJustify savedJustifyY = fb.verticalJustify();

  const int w = fb.maxX(), h = fb.maxY();
  const int left = w / 2 - 175, right = left + 350;
  int top = h > 200 ? h / 4 : 5;
  // The box grows by a line for each key beyond the first nineteen, and each
  // mouse line beyond the first two.
  constexpr int kExtraKeys = static_cast<int>(sizeof kKeyLines / sizeof kKeyLines[0]) - 19;
  constexpr int kExtraMouse = static_cast<int>(sizeof kMouseKeyLines / sizeof kMouseKeyLines[0]) - 2;
  int bottom = top + 190;
  if (variant == HelpOverlay::kKeys) bottom += 9 * (kExtraKeys + (withMouse ? kExtraMouse : 0));
  if (withMouse) {
    top -= 10;
    bottom += 9;
  }
  fb.setTextStyle(TextDirection::kHorizontal, 1);
  fb.setTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);

  auto restoreState = [&] {
    fb.setColor(savedColour);
    fb.setLineStyle(savedStyle, savedPattern);
    fb.moveTo(savedX, savedY);
    fb.setTextStyle(savedDirection, savedSize);
    fb.setTextJustify(savedJustifyX, savedJustifyY);
  };

  Image under;
  if (fb.imageSize(left, top, right, bottom) == -1 || !fb.getImage(left, top, right, bottom, under)) {
    fb.outTextXY(0, 20, "Image too big!");
    soundBell();
    restoreState();
    return;
  }

  const int fill = backgroundColour(maxColour);
  fb.setFillColor(fill);
  fb.bar(left, top, right, bottom);

  fb.setColor(settingColour(settings.menuGraphicsColor, maxColour));
  fb.setLineStyle(LineStyle::kSolid);
  fb.line(left + 1, top + 4, right - 1, top + 4);
  fb.line(right - 1, top + 4, right - 1, bottom - 1);
  fb.line(right - 1, bottom - 1, left + 1, bottom - 1);
  fb.line(left + 1, bottom - 1, left + 1, top + 4);

  fb.setColor(settingColour(settings.boldTextColor, maxColour));
  fb.bar(w / 2 - 20, top + 4, w / 2 + 18, top + 6);
  fb.outTextXY(w / 2 - 17, top, "Help");

  fb.setColor(settingColour(settings.normalTextColor, maxColour));
  const int x = left + 20;
  // The same lines as terminal text, for a terminal whose picture cannot
  // show them legibly.
  TextOverlay text;
  text.x = left;
  text.y = top;
  text.title = "Help";
  text.ink = settingColour(settings.normalTextColor, maxColour);
  text.paper = fill;
  if (variant == HelpOverlay::kKeys) {
    int k = 0;
    auto put = [&](const char* line) {
      fb.outTextXY(x, k == 0 ? top + 10 : top + 14 + 9 * k, line);
      text.lines.push_back(line);
      ++k;
    };
    for (const char* line : kKeyLines) put(line);
    if (withMouse)
      for (const char* line : kMouseKeyLines) put(line);
  } else {
    int k = 0;
    for (const char* line : kDrawingLines) {
      fb.outTextXY(x, top + 10 + 9 * k++, line);
      text.lines.push_back(line);
    }
    if (withMouse) {
      ++k;
      text.lines.push_back("");
      for (const char* line : kMouseDrawingLines) {
        fb.outTextXY(x, top + 10 + 9 * k++, line);
        text.lines.push_back(line);
      }
    }
    fb.outTextXY(x, withMouse ? top + 118 : top + 91, kContinueLine);
    text.lines.push_back("");
    text.lines.push_back(kContinueLine);
  }

  if (presenter != nullptr) {
    if (presenter->showsTextOverlay()) presenter->setTextOverlay(text);
    presenter->readKey();
    if (presenter->showsTextOverlay()) presenter->setTextOverlay(TextOverlay{});
  }

  fb.putImage(left, top, under);
  restoreState();
}

}  // namespace kestrova
