#include "platform/graphics/headless_presenter.h"

#include <time.h>

#include <deque>

#include "platform/textwin/key_reader.h"

namespace kestrova {

namespace {

std::deque<GraphicsEvent> waitScript;  // taken by waits only
std::deque<GraphicsEvent> typedAhead;  // seen by polls at once
int showCount = 0;
HeadlessFrame lastFrame;
bool keepFrames = false;
std::vector<HeadlessFrame> framesKept;
int openCount = 0;
bool pollsDear = false;
std::vector<int64_t> lookTimes;
// A key the polls see once the monotonic clock reaches `keyDue` (0: none).
int64_t keyDue = 0;
int dueKey = 0;

int64_t monotonicNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t threadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

GraphicsEvent keyEvent(int key) {
  GraphicsEvent e;
  e.kind = GraphicsEvent::kKey;
  e.key = key;
  return e;
}

class HeadlessPresenter : public Presenter {
 public:
  explicit HeadlessPresenter(Framebuffer& fb) : Presenter(fb) { hasMouse_ = true; }
  PresenterKind kind() const override { return PresenterKind::kHeadless; }
  void close() override {}

 protected:
  void show(const Framebuffer& fb) override {
    ++showCount;
    lastFrame.width = fb.width();
    lastFrame.height = fb.height();
    lastFrame.pixels.assign(fb.pixels(), fb.pixels() + static_cast<std::size_t>(fb.width()) * fb.height());
    if (keepFrames) framesKept.push_back(lastFrame);
  }
  bool pollsAreCheap() const override { return !pollsDear; }
  bool nextEvent(GraphicsEvent& event, int timeoutMs) override {
    if (timeoutMs == 0 && pollsDear) lookTimes.push_back(threadCpuNanoseconds());
    if (keyDue != 0 && monotonicNanoseconds() >= keyDue) {
      keyDue = 0;
      event = keyEvent(dueKey);
      return true;
    }
    if (!typedAhead.empty()) {
      event = typedAhead.front();
      typedAhead.pop_front();
      return true;
    }
    if (timeoutMs == 0) return false;
    if (!waitScript.empty()) {
      event = waitScript.front();
      waitScript.pop_front();
      return true;
    }
    // Nobody is there to answer: a wait without limit gets a key that
    // leaves, one with a limit runs out at once.
    if (timeoutMs > 0) return false;
    event = keyEvent(kKeyEnter);
    return true;
  }
};

}  // namespace

std::unique_ptr<Presenter> openHeadlessPresenter(Framebuffer& framebuffer) {
  ++openCount;
  return std::make_unique<HeadlessPresenter>(framebuffer);
}

void scriptGraphicsKeys(std::initializer_list<int> keys) {
  for (int k : keys) waitScript.push_back(keyEvent(k));
}

void scriptGraphicsEvent(const GraphicsEvent& event) { waitScript.push_back(event); }

namespace {
// A pointer event at (x, y), added to the script.
void scriptPointer(GraphicsEvent::Kind kind, int x, int y, MouseButton button = MouseButton::kLeft,
                   int wheel = 0) {
  GraphicsEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = button;
  e.wheel = wheel;
  waitScript.push_back(e);
}
}  // namespace

void scriptGraphicsMove(int x, int y) { scriptPointer(GraphicsEvent::kMove, x, y); }

void scriptGraphicsClick(int x, int y, MouseButton button) {
  scriptPointer(GraphicsEvent::kPress, x, y, button);
  scriptPointer(GraphicsEvent::kRelease, x, y, button);
}

void scriptGraphicsPress(int x, int y, MouseButton button) {
  scriptPointer(GraphicsEvent::kPress, x, y, button);
}

void scriptGraphicsRelease(int x, int y, MouseButton button) {
  scriptPointer(GraphicsEvent::kRelease, x, y, button);
}

void scriptGraphicsWheel(int x, int y, int steps) {
  scriptPointer(GraphicsEvent::kWheel, x, y, MouseButton::kLeft, steps);
}

void scriptGraphicsTypeAhead(std::initializer_list<int> keys) {
  for (int k : keys) typedAhead.push_back(keyEvent(k));
}

void clearGraphicsScript() {
  waitScript.clear();
  typedAhead.clear();
  showCount = 0;
  lastFrame = HeadlessFrame{};
  lookTimes.clear();
  keepFrames = false;
  framesKept.clear();
  openCount = 0;
  keyDue = 0;
}

void scriptGraphicsKeyAfter(int milliseconds, int key) {
  keyDue = monotonicNanoseconds() + static_cast<int64_t>(milliseconds) * 1000000;
  dueKey = key;
}

void keepHeadlessFrames() { keepFrames = true; }
const std::vector<HeadlessFrame>& headlessFramesKept() { return framesKept; }
int headlessOpenCount() { return openCount; }

void setHeadlessPollsDear(bool dear) { pollsDear = dear; }

const std::vector<int64_t>& headlessLookTimes() { return lookTimes; }

std::size_t graphicsScriptLength() { return waitScript.size() + typedAhead.size(); }

int headlessShowCount() { return showCount; }

const HeadlessFrame& headlessLastFrame() { return lastFrame; }

}  // namespace kestrova
