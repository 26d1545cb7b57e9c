#include "display/viewer.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <string>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "display/display_interpreter.h"
#include "display/display_list.h"
#include "display/drawing_survey.h"
#include "display/graphics_message.h"
#include "display/graphics_startup.h"
#include "display/help_overlay.h"
#include "display/plot_drawing.h"
#include "display/rubber_band.h"
#include "display/screen_dump.h"
#include "display/view_arithmetic.h"
#include "display/view_guides.h"
#include "insight/plot_insight_actions.h"
#include "platform/system/file_info.h"
#include "platform/system/plot_file_names.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "plotter/send_plot.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "translate/translation_driver.h"

namespace kestrova {

namespace {

constexpr int kErrorPlotNotFound = 0;
constexpr int kPlotPathLimit = 40;
constexpr int kScreenDumpHelpCategory = 78;
constexpr int kErrorMaximumZoom = 27;

// Between commands the drawing looks for a key at most this often: a look
// can cost a system call, and Esc is answered as quickly. The clock itself
// is read only every few commands (a command can take well under the time a
// clock read takes).
constexpr int64_t kKeyPollNanoseconds = 10 * 1000 * 1000;
constexpr unsigned kCommandsPerClockRead = 32;

int64_t monotonicNanoseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

View currentView() {
  return View{interpreter.panX, interpreter.panY, interpreter.zoom};
}

void setView(const View& v) {
  interpreter.panX = v.panX;
  interpreter.panY = v.panY;
  interpreter.zoom = v.zoom;
}

// The zoomed plot goes to the plotter: asked first, closed with the box.
void sendZoomedPlot(const std::string& path) {
  sendPlot(path, true, true);
}

class Viewer final : public DisplayKeys {
 public:
  int run();

  int pollKey() override {
    Presenter* p = graphicsPresenter();
    if (p == nullptr || ++polls_ % kCommandsPerClockRead != 0) return 0;
    const int64_t now = monotonicNanoseconds();
    if (now - lastPoll_ < kKeyPollNanoseconds) return 0;
    lastPoll_ = now;
    // Paced here by the clock: the presenter's own pacing on top of it would
    // make a look of every 10 ms one of every second or so.
    const int key = p->pollKeyNow();
    if (key == kStopKey) stopped_ = true;
    return key;
  }
  void showDrawingHelp() override { showHelpOverlay(HelpOverlay::kDrawing, mouse_); }

 private:
  // After a key: go on, leave (graphics closed, text screen back), or return
  // after a zoomed output (the text screen is already back).
  enum class Next { kGoOn, kLeave, kReturn };

  int redraw(bool clear = true);
  // A whole drawing at the current view with the survey on (the display
  // list is not enough: it keeps no survey); false when it did not get to the
  // end (Esc, or an error that has left the viewer: `next` says so).
  bool survey(bool travel, Next& next);
  // The F key: the view that shows the whole drawing.
  Next fitDrawing();
  // The U key: the pen-up travel shown over the drawing, or no longer.
  Next toggleTravel();
  // After "Maximum Zoom Exceeded.": back to the view before, graphics again,
  // drawn once more. kLeave when the graphics cannot start again.
  Next recover();
  // A redraw after a view change, with its outcome for the loop.
  Next redrawAfterChange();
  // What the user did: a key, a button pressed, the wheel turned.
  struct Input {
    enum Kind { kKey, kPress, kWheel };
    Kind kind = kKey;
    int key = 0;
    MouseButton button = MouseButton::kLeft;
    int wheel = 0;
    Point at;
  };
  // Waits for a key, a mouse press or the wheel; the key's code, or 0.
  int waitForInput(Input& in);
  // The wheel's steps about the point under the pointer.
  Next wheelZoom(int steps, Point at);
  // A pan button held down and moved: the pan to where it came up (true);
  // false when it came up where it went down (a click) or a key came.
  bool dragPan(MouseButton button, Point anchor, Next& next);
  // The mouse's zoom window or pan; a key pressed meanwhile comes back (0: none).
  int mouseAction(MouseButton button, Next& next);
  Next actOnKey(int key);
  int zoomedOutput(bool plot);
  // The "*" key; false when the printer could not be opened (the graphics
  // are closed then and the message shown).
  bool screenDump();
  void leave();

  PlotStream stream_;
  DisplayList list_;
  DrawingSurvey survey_;
  // The O key: the pen-up travel of the plot once optimised, over the
  // drawing (initial-view pixels), found the first time it is asked for.
  Next optimisedTravel();
  bool showOptimised_ = false;
  bool optimisedKnown_ = false;
  std::vector<TravelMove> optimised_;
  HeldError* held_ = nullptr;  // "Maximum Zoom Exceeded." while the viewer runs
  bool stopped_ = false;  // Esc stopped the last drawing
  bool showTravel_ = false;
  ScreenImage text_;
  View saved_;
  ScreenExtent extent_;
  bool mouse_ = false;
  int64_t lastPoll_ = 0;
  unsigned polls_ = 0;
  int result_ = 1;
};

int Viewer::redraw(bool clear) {
  if (clear) clearView();
  // Text left over the picture (the note about the page) goes with it.
  if (Presenter* p = graphicsPresenter(); p != nullptr && !p->textOverlay().empty())
    p->setTextOverlay(TextOverlay{});
  // Where the view shows more than the page, the page's outline shows what
  // the plotter will clip; the drawing goes over it.
  if (!pageCoversScreen(currentView(), extent_)) drawPageOutline();
  lastPoll_ = monotonicNanoseconds();
  stopped_ = false;
  // A view that differs from the one drawn only in its pan is drawn again
  // from the display list.
  const int result = drawView(stream_, list_, this);
  if (showTravel_ && result == kDisplayDone && survey_.hasTravel()) drawTravel(survey_.moves());
  if (showOptimised_ && result == kDisplayDone) drawTravel(optimised_);
  if (Presenter* p = graphicsPresenter()) p->present();
  return result;
}

Viewer::Next Viewer::optimisedTravel() {
  std::string savings;
  if (!optimisedKnown_) {
    // Read from a stream of its own; the interpreter state comes back as it was.
    PlotStream plot;
    std::vector<std::pair<PlotPoint, PlotPoint>> moves;
    const std::string path = selectedPlotFile();
    if (plot.open(path.c_str()) != 1 || !optimisedPenUpMoves(plot, moves, savings)) {
      showGraphicsMessage("The plot cannot be read to its end: no optimised travel to show.");
      return Next::kGoOn;
    }
    // The points are on the paper already: mapped without the plot's RO.
    const int16_t rotation = interpreter.rotation;
    interpreter.rotation = 0;
    const double z = interpreter.zoom != 0.0 ? interpreter.zoom : 1.0;
    for (const auto& [a, b] : moves) {
      const UnpannedPoint p = plotPointUnpanned(a.x, a.y), q = plotPointUnpanned(b.x, b.y);
      optimised_.push_back({static_cast<float>(p.x / z), static_cast<float>(p.y / z),
                            static_cast<float>(q.x / z), static_cast<float>(q.y / z)});
    }
    interpreter.rotation = rotation;
    optimisedKnown_ = true;
  }
  showOptimised_ = !showOptimised_;
  const Next next = redrawAfterChange();
  if (showOptimised_ && !savings.empty() && next == Next::kGoOn) {
    // The screen font has no arrow.
    for (std::size_t at; (at = savings.find("\u2192")) != std::string::npos;)
      savings.replace(at, 3, "to");
    showGraphicsMessage("Optimised: " + savings);
  }
  return next;
}

Viewer::Next Viewer::recover() {
  // The mapping has stopped the drawing and left the graphics open: back to
  // the view before, drawn again, with the message over it in place.
  setView(saved_);
  std::string message = errorEntry(kErrorMaximumZoom).message;
  if (held_ != nullptr) held_->take(message);
  setGraphicsActive(true);
  // The zoom the viewer came back from was refused, not failed.
  clearLastError();
  if (redraw() == kDisplayFailed) {
    result_ = 0;
    return Next::kLeave;
  }
  showGraphicsMessage(message);
  return Next::kGoOn;
}

Viewer::Next Viewer::redrawAfterChange() {
  switch (redraw()) {
    case kDisplayFailed:
      result_ = 0;
      return Next::kLeave;
    case kDisplayMaxZoom:
      return recover();
    default:
      return Next::kGoOn;
  }
}

bool Viewer::survey(bool travel, Next& next) {
  next = Next::kGoOn;
  list_.clear();
  survey_.begin(travel);
  surveyDrawingInto(&survey_);
  const int result = redraw();
  surveyDrawingInto(nullptr);
  survey_.finish(result == kDisplayDone && !stopped_);
  if (result == kDisplayFailed) {
    result_ = 0;
    next = Next::kLeave;
  } else if (result == kDisplayMaxZoom) {
    next = recover();
  }
  return survey_.whole();
}

Viewer::Next Viewer::fitDrawing() {
  Next next = Next::kGoOn;
  if (!survey_.whole() && !survey(false, next)) return next;
  const SurveyBox& e = survey_.extent();
  saved_ = currentView();
  setView(e.empty ? View{} : fitView(ViewBox{e.minX, e.minY, e.maxX, e.maxY}, extent_));
  return redrawAfterChange();
}

Viewer::Next Viewer::toggleTravel() {
  showTravel_ = !showTravel_;
  Next next = Next::kGoOn;
  if (showTravel_ && !survey_.hasTravel()) {
    // The moves are taken from a whole drawing (which then shows them).
    if (survey(true, next) && showTravel_) {
      drawTravel(survey_.moves());
      graphicsPresenter()->present();
    }
    return next;
  }
  return redrawAfterChange();
}

int Viewer::waitForInput(Input& in) {
  Presenter& p = *graphicsPresenter();
  p.flushKeys();
  if (mouse_) {
    // Forget old clicks.
    for (MouseButton b : {MouseButton::kLeft, MouseButton::kRight, MouseButton::kMiddle}) {
      p.pressCount(b);
      p.releaseCount(b);
    }
    Point ignored;
    p.wheelSteps(ignored);
    p.showMouseCursor(true);
  }
  in = Input{};
  for (;;) {
    if (p.keyWaiting()) {
      in.key = p.readKey();
      break;
    }
    if (mouse_) {
      bool pressed = false;
      for (MouseButton b : {MouseButton::kLeft, MouseButton::kRight, MouseButton::kMiddle}) {
        if (p.pressCount(b) != 0) {
          in.kind = Input::kPress;
          in.button = b;
          pressed = true;
          break;
        }
      }
      if (pressed) break;
      if ((in.wheel = p.wheelSteps(in.at)) != 0) {
        in.kind = Input::kWheel;
        break;
      }
    }
    if (!mouse_) {
      in.key = p.readKey();
      break;
    }
    p.waitInput(-1);
  }
  if (mouse_) p.showMouseCursor(false);
  return in.key;
}

Viewer::Next Viewer::wheelZoom(int steps, Point at) {
  // One step is the zoom keys' factor of two, about the point under the pointer.
  saved_ = currentView();
  const double factor = std::pow(2.0, std::clamp(steps, -8, 8));
  setView(zoomAboutPoint(saved_, factor, at.x, at.y));
  return redrawAfterChange();
}

bool Viewer::dragPan(MouseButton button, Point anchor, Next& next) {
  Presenter& p = *graphicsPresenter();
  // While the button is held the view follows the pointer, drawn again (from
  // the display list when the drawing fits in one) wherever the pointer has
  // come to when the drawing before is done: the moves made meanwhile are
  // taken together, so a slow drawing keeps up a drawing behind, never a
  // queue of them. A release where it went down (within a few pixels) is a
  // click instead.
  constexpr int kDragSlack = 3;
  const View start = currentView();
  const uint8_t beep = settings.beepWhenComplete;
  bool dragging = false;
  bool whole = false;  // the last drawing of the drag went to its end, at `drawn`
  int result = kDisplayDone;
  Point at = anchor, drawn = anchor;
  for (;;) {
    if (p.keyWaiting()) break;
    const bool released = !p.buttonDown(button);
    at = released ? p.releasePosition(button) : p.mousePosition();
    if (!dragging &&
        (std::abs(at.x - anchor.x) > kDragSlack || std::abs(at.y - anchor.y) > kDragSlack))
      dragging = true;
    if (dragging && !released && (at.x != drawn.x || at.y != drawn.y)) {
      setView(panView(start, static_cast<int16_t>(anchor.x), static_cast<int16_t>(anchor.y),
                      static_cast<int16_t>(at.x), static_cast<int16_t>(at.y)));
      settings.beepWhenComplete = 0;  // the bell is for the drag's end, not each step
      result = redraw();
      settings.beepWhenComplete = beep;
      drawn = at;
      whole = result == kDisplayDone && !stopped_;
      if (result != kDisplayDone) break;
      continue;  // where the pointer is now, before any wait
    }
    if (released) break;
    p.waitInput(-1);
  }
  if (!dragging) return false;
  saved_ = start;
  if (result == kDisplayFailed) {
    result_ = 0;
    next = Next::kLeave;
    return true;
  }
  if (result == kDisplayMaxZoom) {
    next = recover();
    return true;
  }
  next = Next::kGoOn;
  if (whole && at.x == drawn.x && at.y == drawn.y) {
    // Drawn where the button came up already.
    if (beep != 0) soundBell();
    return true;
  }
  const auto x1 = static_cast<int16_t>(anchor.x), y1 = static_cast<int16_t>(anchor.y);
  const auto x2 = static_cast<int16_t>(at.x), y2 = static_cast<int16_t>(at.y);
  setView(panView(start, x1, y1, x2, y2));
  next = redrawAfterChange();
  return true;
}

int Viewer::mouseAction(MouseButton button, Next& next) {
  Presenter& p = *graphicsPresenter();
  Framebuffer& fb = graphicsScreen();
  // Where the button went down (the pointer may have gone on since).
  const Point anchor = p.pressPosition(button);
  // The right and the middle button pan; held down and moved, they drag.
  if (button != MouseButton::kLeft) {
    if (dragPan(button, anchor, next)) return 0;
    if (p.keyWaiting()) return p.readKey();
  }
  bool pressed = false;
  Point end;
  {
    RubberBand band(fb, &p,
                    button == MouseButton::kLeft ? RubberBand::Shape::kBox : RubberBand::Shape::kLine,
                    anchor);
    p.showMouseCursor(true);
    for (;;) {
      if (p.keyWaiting()) break;
      for (MouseButton b : {MouseButton::kLeft, MouseButton::kRight, MouseButton::kMiddle}) {
        if (!pressed && p.pressCount(b) != 0) {
          pressed = true;
          end = p.pressPosition(b);
        }
      }
      if (pressed) break;
      band.update(p.mousePosition());
      p.waitInput(-1);
    }
  }
  p.present();
  if (!pressed) return p.readKey();
  next = Next::kGoOn;
  if (end.x == anchor.x || end.y == anchor.y) return 0;
  saved_ = currentView();
  const auto x1 = static_cast<int16_t>(anchor.x), y1 = static_cast<int16_t>(anchor.y);
  const auto x2 = static_cast<int16_t>(end.x), y2 = static_cast<int16_t>(end.y);
  setView(button == MouseButton::kLeft ? zoomWindowView(saved_, extent_, x1, y1, x2, y2)
                                       : panView(saved_, x1, y1, x2, y2));
  next = redrawAfterChange();
  return 0;
}

int Viewer::zoomedOutput(bool plot) {
  closeGraphics();
  // The pages of the run about to start: the clipped plot's, or the DXF's.
  setHelpCategory(plot ? kPlotProgressHelpCategory : kDxfProgressHelpCategory);
  restoreScreen(text_);
  refreshScreen();
  stream_.rewind();
  setZoomedPlotSender(sendZoomedPlot);
  const int result =
      translatePlot(stream_, plot ? TranslationOutput::kPlot : TranslationOutput::kDxf, true);
  setZoomedPlotSender(nullptr);
  return result == kTranslateDone ? 1 : 0;
}

bool Viewer::screenDump() {
  pushHelpCategory(currentHelpCategory());
  setHelpCategory(kScreenDumpHelpCategory);
  // A printer that is not there is said over the picture, and the viewer
  // stays: "*" is the first key a newcomer tries from the key list.
  dumpScreenOn(graphicsScreen(), graphicsPresenter(), nullptr, settings.printerPort,
               settings.pageOrientation);
  popHelpCategory();
  graphicsPresenter()->present();
  return true;
}

Viewer::Next Viewer::actOnKey(int key) {
  if (key == 'F' || key == 'f') return fitDrawing();
  if (key == 'U' || key == 'u') return toggleTravel();
  View v = currentView();
  switch (applyViewKey(key, extent_, v)) {
    case KeyEffect::kNewView:
      saved_ = currentView();
      setView(v);
      return redrawAfterChange();
    case KeyEffect::kSavedView:
      setView(saved_);
      return redrawAfterChange();
    case KeyEffect::kLeave:
      closeGraphics();
      return Next::kLeave;
    case KeyEffect::kNoViewChange:
      break;
  }
  switch (key) {
    case kKeyF1:
      showHelpOverlay(HelpOverlay::kKeys, mouse_);
      graphicsPresenter()->present();
      return Next::kGoOn;
    case '*':
      if (screenDump()) return Next::kGoOn;
      result_ = 0;
      return Next::kLeave;
    case 'P':
    case 'p':
      result_ = zoomedOutput(true);
      return Next::kReturn;
    case 'D':
    case 'd':
      result_ = zoomedOutput(false);
      return Next::kReturn;
    case 'O':
    case 'o':
      return optimisedTravel();
    default:  // Esc: ignored
      return Next::kGoOn;
  }
}

int Viewer::run() {
  const std::string path = selectedPlotFile();
  // Only a regular file is a plot: opening a FIFO or a device could wait forever.
  if (!isRegularFile(path) || stream_.open(path.c_str()) != 1) {
    showError(kErrorPlotNotFound, shortenPath(path, kPlotPathLimit).c_str());
    return 0;
  }
  interpreter.runMode = kRunDisplay;
  interpreter.screenWidth = interpreter.screenHeight = 1;
  setView(View{});
  saveScreen(text_);
  if (startGraphics() != 1) {
    stream_.close();
    restoreScreen(text_);
    return 0;
  }
  Framebuffer& fb = graphicsScreen();
  extent_ = ScreenExtent{fb.maxX(), fb.maxY()};
  interpreter.screenWidth = extent_.width;
  interpreter.screenHeight = extent_.height;
  Presenter* p = graphicsPresenter();
  mouse_ = p->hasMouse();
  // "Maximum Zoom Exceeded." stops a drawing but leaves the graphics open:
  // the viewer shows it in place and goes back to the view before.
  setCloseGraphics(nullptr);
  HeldError held(kErrorMaximumZoom);
  held_ = &held;
  // The pointer stays where the user has it.
  if (mouse_) p->showMouseCursor(false);
  pushHelpCategory(currentHelpCategory());
  setHelpCategory(kViewerHelpCategory);
  saved_ = View{};

  survey_.begin(false);
  surveyDrawingInto(&survey_);
  const int first = redraw();
  surveyDrawingInto(nullptr);
  survey_.finish(first == kDisplayDone && !stopped_);
  // A plot that overflows even the initial view cannot be shown at all.
  if (first == kDisplayFailed || first == kDisplayMaxZoom) {
    closeGraphics();
    leave();
    held.showHeld();
    held_ = nullptr;
    return 0;
  }
  // A drawing made for a larger sheet, or placed beside the page: say so
  // once, and how to see it.
  if (!withinPage(survey_.extent(), extent_)) {
    drawBeyondPageNote();
    p->present();
  }
  for (;;) {
    Input in;
    int key = waitForInput(in);
    Next next = Next::kGoOn;
    if (in.kind == Input::kWheel) next = wheelZoom(in.wheel, in.at);
    // A key pressed while the rubber band is out drops the mouse action.
    if (in.kind == Input::kPress) key = mouseAction(in.button, next);
    if (key != 0) next = actOnKey(key);
    if (next == Next::kGoOn) continue;
    if (next == Next::kLeave) {
      leave();
    } else {
      stream_.close();
      popHelpCategory();
    }
    held_ = nullptr;
    return result_;
  }
}

void Viewer::leave() {
  stream_.close();
  popHelpCategory();
  closeGraphics();
  restoreScreen(text_);
  refreshScreen();
}

}  // namespace

int displayPlotFile() {
  Viewer viewer;
  return viewer.run();
}

}  // namespace kestrova
