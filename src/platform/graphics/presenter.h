// The graphics screen: a presenter shows a framebuffer and delivers the keys
// and the graphics mouse while it is open. Window (SDL2), terminal (chafa:
// kitty, sixel or iTerm2 images, or Unicode symbols) and headless (nothing
// shown; scripted input for tests and the PNG export) share one interface.
//
// Keys are DOS key codes (key_reader.h). The mouse works in mode pixels with
// press and release counts per button, as the PC mouse driver counts them.
// Showing is throttled: keyWaiting() and the other polls show new drawing at
// most a few times a second, and every wait shows it first, so a drawing loop
// only polls the keyboard. Waits block (never spin).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/framebuffer.h"
#include "platform/textwin/screen_backend.h"

namespace kestrova {

enum class PresenterKind : uint8_t { kWindow, kTerminal, kHeadless };
const char* presenterName(PresenterKind kind);  // "window", "terminal", "headless"

// One input event as a presenter's backend delivers it.
struct GraphicsEvent {
  enum Kind : uint8_t { kNone, kKey, kMove, kPress, kRelease, kWheel };
  Kind kind = kNone;
  int key = 0;   // kKey: DOS key code
  int x = 0, y = 0;  // kMove, kPress, kRelease, kWheel: mouse position in mode pixels
  MouseButton button = MouseButton::kLeft;  // kPress, kRelease
  int wheel = 0;  // kWheel: steps, positive turned away from the user (up)
};

// Text laid over the picture where the picture cannot show text legibly (a
// terminal in Unicode symbols): a framed block of lines, its top left corner
// at a pixel of the picture, in two of the standard colours. The pixels have
// the same text drawn in the 8x8 font for the presenters that show pixels.
struct TextOverlay {
  int x = 0, y = 0;  // the box's top left corner, picture pixels
  std::string title;
  std::vector<std::string> lines;  // code page 437 bytes
  int ink = 15, paper = 0;         // standard colours
  bool empty() const { return lines.empty() && title.empty(); }
};

// How often at most the throttled polls show new drawing.
constexpr int kPresentIntervalMs = 200;

class Presenter {
 public:
  explicit Presenter(Framebuffer& framebuffer) : fb_(framebuffer) {}
  virtual ~Presenter() = default;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  virtual PresenterKind kind() const = 0;
  Framebuffer& framebuffer() { return fb_; }

  // Shows the framebuffer as it is now.
  void present();
  // Shows it when it changed and the last showing is kPresentIntervalMs ago.
  void presentSoon();

  // Keyboard. keyWaiting and pollKey never wait, and look at the terminal or
  // window only every few milliseconds, so polling after every command costs
  // next to nothing. readKey waits as long as it takes; waitKey up to
  // `timeoutMs` (-1 no limit) and gives 0 when no key came.
  bool keyWaiting();
  int pollKey();  // the waiting key, taken; 0 when none
  // As pollKey, but asks the terminal or window now: for a caller that keeps
  // its own pace (a drawing looks every few milliseconds by the clock), on
  // which a second throttle would multiply the first.
  int pollKeyNow();
  int readKey();
  int waitKey(int timeoutMs);
  void flushKeys();  // keys and mouse presses typed ahead are dropped

  // Waits up to `timeoutMs` (-1 no limit) for any input (a key, a button, a
  // mouse movement); true when something came. The input is not taken: ask
  // keyWaiting, the counts and the position afterwards.
  bool waitInput(int timeoutMs);

  // The graphics mouse. Counts are since the last query of that button's
  // count, which resets it (the PC mouse driver's functions 5 and 6).
  bool hasMouse() const { return hasMouse_; }
  Point mousePosition();
  void setMousePosition(int x, int y);
  int pressCount(MouseButton button);
  int releaseCount(MouseButton button);
  // Where the button last went down, and came up (the pointer may have moved
  // on since).
  Point pressPosition(MouseButton button) const;
  Point releasePosition(MouseButton button) const;
  // Whether the button is held down, as far as the events taken tell.
  bool buttonDown(MouseButton button);
  void showMouseCursor(bool visible);
  bool mouseCursorShown() const { return cursorShown_; }
  // The wheel's steps since the last query (positive: up, away from the
  // user), and where the pointer stood at the last of them; the query resets
  // the count.
  int wheelSteps(Point& at);

  // Text over the picture from the next showing on, until it is set empty.
  // Only a presenter that shows no legible pixel text uses it.
  void setTextOverlay(const TextOverlay& overlay) {
    overlay_ = overlay;
    needRepaint();
    overlayChanged();
  }
  const TextOverlay& textOverlay() const { return overlay_; }
  // True when this presenter shows the overlay as text (the picture's own
  // text is not legible there).
  virtual bool showsTextOverlay() const { return false; }

  // Gives the screen back (the window closes, the terminal gets its text
  // screen back exactly as it was). Also done by the destructor of each kind.
  virtual void close() = 0;

 protected:
  // Backends: show the whole framebuffer; wait up to `timeoutMs` (-1 no
  // limit, 0 only look) for the next event, false when none came.
  virtual void show(const Framebuffer& fb) = 0;
  virtual bool nextEvent(GraphicsEvent& event, int timeoutMs) = 0;
  virtual void moveCursor(int /*x*/, int /*y*/) {}
  virtual void setCursorVisible(bool /*visible*/) {}
  // True when asking the backend for input costs next to nothing (headless):
  // keyWaiting then asks every time instead of every few milliseconds.
  virtual bool pollsAreCheap() const { return false; }
  // The backend asks for the whole picture again (an exposed or resized window).
  void needRepaint() { repaintNeeded_ = true; }
  virtual void overlayChanged() {}
  TextOverlay overlay_;
  bool hasMouse_ = false;

 private:
  void apply(const GraphicsEvent& event);
  bool pump(int timeoutMs);  // takes one event into the state

  Framebuffer& fb_;
  std::deque<int> keys_;
  Point mouse_;
  int presses_[3] = {}, releases_[3] = {};
  Point pressedAt_[3], releasedAt_[3];
  bool down_[3] = {};
  int wheel_ = 0;
  Point wheelAt_;
  bool cursorShown_ = false;
  bool repaintNeeded_ = true;
  uint64_t shownChanges_ = ~uint64_t{0};
  int64_t lastShownMs_ = -1000000;
  uint32_t pollCalls_ = 0;
  int64_t lastLookMs_ = -1000000;
  static constexpr int kLookIntervalMs = 10;
};

// Opens the graphics screen on `framebuffer` (already open in its mode), of
// the kind KESTROVA_GRAPHICS names ("window", "terminal", "headless"), else
// the terminal when it shows pixels, else a window when a display can be
// reached, else the terminal in symbols. nullptr when none can open (the
// caller says "No supported graphics mode found.").
std::unique_ptr<Presenter> openPresenter(Framebuffer& framebuffer);
// The same for one kind only; nullptr when it cannot open here.
std::unique_ptr<Presenter> openPresenter(PresenterKind kind, Framebuffer& framebuffer);

}  // namespace kestrova
