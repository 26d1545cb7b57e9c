#include "platform/textwin/headless_backend.h"

#include <deque>

#include "platform/textwin/key_reader.h"

namespace kestrova {

namespace {

struct ScriptEntry {
  InputEvent event;
  bool typedAhead;
};

struct HeadlessBackend : ScreenBackend {
  std::deque<ScriptEntry> script;
  int bells = 0;

  void paint(int, int, const Cell*, int) override {}
  void placeCursor(int, int, bool) override {}
  void present() override {}
  bool nextEvent(InputEvent& event, int timeoutMs) override {
    if (!script.empty()) {
      event = script.front().event;
      script.pop_front();
      return true;
    }
    // Nothing ever waits without a terminal: a wait ends at once with Esc,
    // the safe answer of every dialog.
    if (timeoutMs == 0) return false;
    event = InputEvent{};
    event.kind = InputKind::kKey;
    event.key = kKeyEsc;
    return true;
  }
  void discardInput() override {
    while (!script.empty() && script.front().typedAhead) script.pop_front();
  }
  void bell() override { ++bells; }
  bool showsScreen() const override { return false; }
};

HeadlessBackend& backend() {
  static HeadlessBackend instance;
  return instance;
}

void addKeys(std::initializer_list<int> keys, bool typedAhead) {
  for (int k : keys) {
    InputEvent e;
    e.kind = InputKind::kKey;
    e.key = k;
    backend().script.push_back({e, typedAhead});
  }
}

}  // namespace

void scriptKeys(std::initializer_list<int> keys) { addKeys(keys, false); }
void scriptTypeAhead(std::initializer_list<int> keys) { addKeys(keys, true); }

void scriptMouse(InputKind kind, int row, int column, MouseButton button) {
  InputEvent e;
  e.kind = kind;
  e.row = row;
  e.col = column;
  e.button = button;
  backend().script.push_back({e, false});
}

void scriptClick(int row, int column, MouseButton button) {
  scriptMouse(InputKind::kMousePress, row, column, button);
  scriptMouse(InputKind::kMouseRelease, row, column, button);
}

void clearScript() { backend().script.clear(); }
std::size_t scriptLength() { return backend().script.size(); }
int bellCount() { return backend().bells; }

ScreenBackend& headlessBackend() { return backend(); }

void resetHeadlessBackend() {
  backend().script.clear();
  backend().bells = 0;
}

}  // namespace kestrova
