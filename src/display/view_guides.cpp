/*
 * Works out where the plotter's page falls on the screen and draws the guides that go with it: the
 * outline, the note and the pen-up travel. Page, survey extent and moves share one space, the
 * pixels of the initial view before the pan; a drawing routine multiplies by the interpreter's
 * zoom and then subtracts its pan. The page follows from the settings at each call, so nothing
 * here has to be refreshed when they change. Each drawing routine returns at once when the
 * graphics screen is closed, and otherwise holds a KeptState, whose destructor puts the drawing
 * state back.
 */
#include "display/view_guides.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "display/plot_drawing.h"
#include "plotlang/interpreter_state.h"

namespace kestrova {

namespace {

// The drawing state a guide changes, put back when it goes.
class KeptState {
 public:
  explicit KeptState(Framebuffer& fb)
      : fb_(fb), colour_(fb.color()), fill_(fb.fillColor()), style_(fb.lineStyle()),
        pattern_(fb.linePattern()), mode_(fb.writeMode()), x_(fb.getX()), y_(fb.getY()),
        direction_(fb.textDirection()), size_(fb.textSize()), justifyX_(fb.horizontalJustify()),
        justifyY_(fb.verticalJustify()) {}
  ~KeptState() {
    fb_.setColor(colour_);
    fb_.setFillColor(fill_);
    fb_.setLineStyle(style_, pattern_);
    fb_.setWriteMode(mode_);
    fb_.moveTo(x_, y_);
    fb_.setTextStyle(direction_, size_);
    fb_.setTextJustify(justifyX_, justifyY_);
  }
  // A copy would put the state back a second time, when its own life ends.
  KeptState(const KeptState&) = delete;
  KeptState& operator=(const KeptState&) = delete;

 private:
  Framebuffer& fb_;
  int colour_, fill_;
  LineStyle style_;
  uint16_t pattern_;
  WriteMode mode_;
  int x_, y_;
  TextDirection direction_;
  int size_;
  HorizontalJustify justifyX_;
  VerticalJustify justifyY_;
};

ScreenExtent screenOfState() {
  return ScreenExtent{interpreter.screenWidth, interpreter.screenHeight};
}

// The length stops at `size`, so a field filled to its end without a terminator is not read past.
// A field of blanks gives an empty string.
std::string trimmed(const char* text, std::size_t size) {
  std::string s(text, strnlen(text, size));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

}  // namespace

// On a screen whose highest colour is 1, a setting of 7 gives 0.
int screenBackground() {
  const int c = graphicsBackgroundColour();
  return c > graphicsScreen().maxColor() ? 0 : c;
}

ViewBox pageBox(const ScreenExtent& screen) {
  // The screen mapping at zoom 1: the aspect correction shrinks one side of
  // the page, and a rotated plotter puts the page's low x at the right.
  const double z = settings.screenAspect > 0.0 ? settings.screenAspect : 1.0;
  // With a width of 639, z = 2 gives k = 1 and a page 319.5 wide at full height; z = 0.5 gives k =
  // 0.5, the full width and half the height. Neither side ever exceeds the screen.
  const double k = std::min(z, 1.0);
  const double w = screen.width, h = screen.height;
  ViewBox b;
  if (settings.plotter.rotation == 0) {
    b.minX = 0.0;
    b.maxX = k * w / z;
  } else {
    b.minX = w - k * w / z;
    b.maxX = w;
  }
  b.minY = 0.0;
  b.maxY = k * h;
  return b;
}

// All four edges must reach the screen's, to half a pixel. At zoom 0.5 without pan, a page 639
// wide ends at 319.5 and the answer is false.
bool pageCoversScreen(const View& view, const ScreenExtent& screen) {
  const ViewBox p = pageBox(screen);
  const double a = view.zoom;
  return p.minX * a - view.panX <= 0.5 && p.minY * a - view.panY <= 0.5 &&
         p.maxX * a - view.panX >= screen.width - 0.5 && p.maxY * a - view.panY >= screen.height - 0.5;
}

bool withinPage(const SurveyBox& extent, const ScreenExtent& screen) {
  // An empty extent counts as inside, so a plot that draws nothing brings up no note.
  if (extent.empty) return true;
  const ViewBox p = pageBox(screen);
  constexpr double kSlack = 0.5;
  return extent.minX >= p.minX - kSlack && extent.maxX <= p.maxX + kSlack &&
         extent.minY >= p.minY - kSlack && extent.maxY <= p.maxY + kSlack;
}

int guideColour() {
  return screenBackground() == kDarkGrey ? kLightGrey : kDarkGrey;
}

void drawPageOutline() {
  Framebuffer& fb = graphicsScreen();
  if (!fb.isOpen()) return;
  KeptState kept(fb);
  const ViewBox p = pageBox(screenOfState());
  const double a = interpreter.zoom;
  const double x1 = p.minX * a - interpreter.panX, x2 = p.maxX * a - interpreter.panX;
  const double y1 = p.minY * a - interpreter.panY, y2 = p.maxY * a - interpreter.panY;
  fb.setColor(guideColour());
  fb.setLineStyle(LineStyle::kSolid);
  fb.setWriteMode(WriteMode::kCopy);
  drawClippedLine(x1, y1, x2, y1);
  drawClippedLine(x2, y1, x2, y2);
  drawClippedLine(x2, y2, x1, y2);
  drawClippedLine(x1, y2, x1, y1);
}

namespace {

std::string noteWith(const char* dash) {
  const PlotterDefinition& p = settings.plotter;
  std::string page = trimmed(p.model, sizeof p.model);
  const std::string paper = trimmed(p.paperSize, sizeof p.paperSize);
  // The space goes in only after a model name, so a blank model leaves the paper size alone.
  if (!paper.empty()) page += (page.empty() ? "" : " ") + paper;
  return "the drawing extends beyond the " + page + " page " + dash + " F shows all of it";
}

}  // namespace

std::string beyondPageNote() {
  return noteWith("\u2014");
}

void drawBeyondPageNote() {
  Framebuffer& fb = graphicsScreen();
  if (!fb.isOpen()) return;
  KeptState kept(fb);
  // The 8x8 font has no em dash: the frame line's glyph stands for it.
  const std::string text = noteWith("\xC4");
  const int maxColour = fb.maxColor();
  fb.setTextStyle(TextDirection::kHorizontal, 1);
  fb.setTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  // With maxY 479 the bar covers rows 468 to 479 and the 8-row text 470 to 477, two rows clear on
  // either side.
  const int top = fb.maxY() - 11;
  fb.setFillColor(screenBackground());
  fb.bar(0, top, std::min(fb.maxX(), fb.textWidth(text) + 7), fb.maxY());
  const int bold = settings.boldTextColor;
  fb.setColor(bold < 0 || bold > maxColour ? 15 : bold);
  fb.setWriteMode(WriteMode::kCopy);
  fb.outTextXY(4, top + 2, text);
  if (Presenter* p = graphicsPresenter(); p != nullptr && p->showsTextOverlay()) {
    TextOverlay line;
    line.x = 0;
    line.y = fb.maxY();
    line.lines = {text};
    // Read while `kept` still lives, so this is the note's colour and not the caller's.
    line.ink = fb.color();
    line.paper = screenBackground();
    p->setTextOverlay(line);
  }
}

void drawTravel(const std::vector<TravelMove>& moves) {
  Framebuffer& fb = graphicsScreen();
  if (!fb.isOpen() || moves.empty()) return;
  KeptState kept(fb);
  fb.setColor(guideColour());
  fb.setLineStyle(LineStyle::kDotted);
  fb.setWriteMode(WriteMode::kCopy);
  // A move's x of 100 at zoom 2 with a pan of 50 lands at 150.
  const double a = interpreter.zoom, px = interpreter.panX, py = interpreter.panY;
  for (const TravelMove& m : moves)
    drawClippedLine(m.x1 * a - px, m.y1 * a - py, m.x2 * a - px, m.y2 * a - py);
}

}  // namespace kestrova
