// The headless presenter: it shows nothing and plays a script of keys and
// mouse events, so tests can drive the graphics screen, and the PNG export
// can draw without a screen. The script is global, like the text screen's,
// so a test sets it up before the code under test opens the presenter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/graphics/presenter.h"

namespace kestrova {

std::unique_ptr<Presenter> openHeadlessPresenter(Framebuffer& framebuffer);

// Input for the waits: each wait (readKey, waitKey or waitInput with a time
// other than 0) takes the next event; the polls do not see them. A wait
// without limit on an empty script gets Enter, so nothing hangs.
void scriptGraphicsKeys(std::initializer_list<int> keys);
void scriptGraphicsEvent(const GraphicsEvent& event);
void scriptGraphicsMove(int x, int y);
// A press at (x, y), then its release at the same place.
void scriptGraphicsClick(int x, int y, MouseButton button = MouseButton::kLeft);
// A press, or a release, alone (a drag is a press, moves and a release).
void scriptGraphicsPress(int x, int y, MouseButton button);
void scriptGraphicsRelease(int x, int y, MouseButton button);
// The wheel turned `steps` (positive: up) with the pointer at (x, y).
void scriptGraphicsWheel(int x, int y, int steps);
// Keys already typed: the polls (keyWaiting, pollKey) see them at once.
void scriptGraphicsTypeAhead(std::initializer_list<int> keys);
// A key typed `milliseconds` from now: the polls see it from then on (how
// soon a drawing answers a key, measured).
void scriptGraphicsKeyAfter(int milliseconds, int key);
void clearGraphicsScript();
std::size_t graphicsScriptLength();  // events of both kinds not taken yet

// How often a headless presenter has shown the framebuffer since the script
// was last cleared.
int headlessShowCount();

// The picture a headless presenter showed last (what a user would have seen
// last), kept after the graphics close; empty until one was shown.
struct HeadlessFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // row by row
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
const HeadlessFrame& headlessLastFrame();
// Every picture shown from now on kept (until the script is cleared), and
// how many headless presenters have opened since then.
void keepHeadlessFrames();
const std::vector<HeadlessFrame>& headlessFramesKept();
int headlessOpenCount();

// For tests of how often a drawing looks for keys: with `dear` the headless
// presenter's polls count as costly as a window's or a terminal's (the
// presenter paces them), and every look that reaches it (an event asked for
// without waiting) is stamped with the calling thread's processor time in
// nanoseconds. Cleared with the script.
void setHeadlessPollsDear(bool dear);
const std::vector<int64_t>& headlessLookTimes();

}  // namespace kestrova
