// Helpers for the settings menus' tests: F1 in a key script takes a picture
// of the headless screen (cells, attributes and the help category current),
// keys typed as text, and ways to read a picture: a window's corners, the
// text under a selection bar, a row of a panel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "test_support.h"

namespace kestrova::test {

struct Shot {
  std::vector<std::string> rows;
  std::vector<std::vector<int>> attrs;
  int category = 0;

  uint8_t ch(int row, int column) const {
    return static_cast<uint8_t>(rows[static_cast<size_t>(row)][static_cast<size_t>(column)]);
  }
  int attr(int row, int column) const {
    return attrs[static_cast<size_t>(row)][static_cast<size_t>(column)];
  }
  // `length` characters of screen row `row` from `column`.
  std::string text(int row, int column, int length) const {
    return rows[static_cast<size_t>(row)].substr(static_cast<size_t>(column),
                                                 static_cast<size_t>(length));
  }
  // A single-line frame with its corners exactly on this rectangle.
  bool boxAt(int top, int left, int bottom, int right) const {
    return ch(top, left) == 218 && ch(top, right) == 191 && ch(bottom, left) == 192 &&
           ch(bottom, right) == 217;
  }
  // The characters inside the rectangle drawn in `barAttr`, blanks trimmed.
  std::string bar(int top, int left, int bottom, int right, int barAttr) const {
    std::string s;
    for (int r = top + 1; r < bottom; ++r)
      for (int c = left + 1; c < right; ++c)
        if (attr(r, c) == barAttr) s += static_cast<char>(ch(r, c));
    const size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
  }
};

inline std::vector<Shot>& shots() {
  static std::vector<Shot> all;
  return all;
}

// The help hook of the tests: F1 takes a picture.
inline void takeShot() {
  Shot s;
  s.rows = screenRows();
  s.attrs = screenAttributes();
  s.category = currentHelpCategory();
  shots().push_back(std::move(s));
}

// Scripts every character of `text` as a key.
inline void typeText(const std::string& text) {
  for (unsigned char c : text) scriptKeys({c});
}

// A key script written as a list of keys and texts.
struct Key {
  std::string text;  // typed as it stands when key is 0
  int key = 0;
  Key(int k) : key(k) {}                // NOLINT: keys and texts mix in one list
  Key(const char* t) : text(t) {}       // NOLINT
};
inline void script(const std::vector<Key>& keys) {
  for (const Key& k : keys) {
    if (k.key != 0)
      scriptKeys({k.key});
    else
      typeText(k.text);
  }
}

// What every settings test starts from: the built-in settings, a fresh
// headless screen and help context, and F1 taking pictures.
class SettingsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    changesMade = false;
    startHeadlessScreen();
    resetHelpContext();
    clearLastError();
    shots().clear();
    setHelpHook(takeShot);
    ASSERT_FALSE(tmp.path.empty());
    // Saving goes to a file that is not there, so a Yes can do no harm.
    programFile = tmp.file("no-program");
  }
  void TearDown() override {
    setHelpHook(nullptr);
    clearScript();
    settings = builtInDefaults();
    changesMade = false;
  }
  // The only picture taken; fails the test when there is not exactly one.
  const Shot& onlyShot() {
    static const Shot none;
    EXPECT_EQ(shots().size(), 1u);
    return shots().empty() ? none : shots().back();
  }
  TempDir tmp{"ksettings"};
  std::string programFile;
};

}  // namespace kestrova::test
