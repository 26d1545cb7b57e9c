#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_report.h"
#include "platform/textwin/cp437.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"

namespace kestrova {
namespace {

std::vector<int> helpCalls;  // the help category current at each call of the hook

void recordingHelp() {
  helpCalls.push_back(currentHelpCategory());
  // The help viewer waits for keys itself; F1 there must not open help again.
  EXPECT_EQ(readKey(), kKeyF1);
}

class KeyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startHeadlessScreen();
    resetHelpContext();
    helpCalls.clear();
    setHelpHook(nullptr);
  }
  void TearDown() override { setHelpHook(nullptr); }
};

TEST_F(KeyReaderTest, EmptyScriptNeverWaits) {
  EXPECT_EQ(readKey(), kKeyEsc);
  EXPECT_EQ(peekKey(), 0);
  EXPECT_FALSE(keyWaiting());
  EXPECT_EQ(pollKey(), 0);
  InputEvent e;
  EXPECT_FALSE(readInput(e, 0));
  ASSERT_TRUE(readInput(e, 250));
  EXPECT_EQ(e.key, kKeyEsc);
}

TEST_F(KeyReaderTest, PeekLeavesTheKeyAndPollTakesIt) {
  scriptKeys({'a', kKeyDown});
  EXPECT_EQ(peekKey(), 'a');
  EXPECT_EQ(peekKey(), 'a');
  EXPECT_EQ(pollKey(), 'a');
  EXPECT_TRUE(keyWaiting());
  EXPECT_EQ(readKey(), kKeyDown);
  EXPECT_EQ(pollKey(), 0);
}

TEST_F(KeyReaderTest, FlushDiscardsOnlyKeysTypedAhead) {
  scriptTypeAhead({'x', 'y'});
  scriptKeys({kKeyEnter});
  EXPECT_EQ(peekKey(), 'x');  // looked at, still typed ahead
  flushKeys();
  EXPECT_EQ(readKey(), kKeyEnter);
}

TEST_F(KeyReaderTest, F1CallsTheHelpHookAndTheWaitGoesOn) {
  setHelpHook(recordingHelp);
  setHelpCategory(63);
  scriptKeys({kKeyF1, kKeyF1, 'q'});
  EXPECT_EQ(readKey(), 'q');
  ASSERT_EQ(helpCalls.size(), 1u);  // the second F1 was the viewer's own key
  EXPECT_EQ(helpCalls[0], 63);
}

TEST_F(KeyReaderTest, PollingReturnsF1WithoutCallingHelp) {
  setHelpHook(recordingHelp);
  scriptKeys({kKeyF1});
  EXPECT_EQ(peekKey(), kKeyF1);
  EXPECT_EQ(pollKey(), kKeyF1);
  EXPECT_TRUE(helpCalls.empty());
}

TEST_F(KeyReaderTest, MouseButtonsBecomeKeys) {
  scriptClick(3, 4, MouseButton::kLeft);
  scriptClick(3, 4, MouseButton::kMiddle);
  scriptClick(3, 4, MouseButton::kRight);
  EXPECT_EQ(readKey(), kKeyEnter);
  EXPECT_EQ(peekKey(), kKeyEsc);  // the release and the middle button count for nothing
  EXPECT_EQ(readKey(), kKeyEsc);
  EXPECT_EQ(scriptLength(), 1u);  // the right button's release
}

TEST_F(KeyReaderTest, MouseOffDropsMouseEvents) {
  setMouseEnabled(false);
  scriptClick(3, 4);
  scriptKeys({'k'});
  EXPECT_EQ(readKey(), 'k');
  setMouseEnabled(true);
  scriptClick(1, 2);
  InputEvent e;
  ASSERT_TRUE(readInput(e));
  EXPECT_EQ(e.kind, InputKind::kMousePress);
  EXPECT_EQ(e.row, 1);
  EXPECT_EQ(e.col, 2);
}

TEST_F(KeyReaderTest, CtrlCAsAKeyBreaks) {
  EXPECT_EXIT(
      {
        scriptKeys({3});
        readKey();
      },
      ::testing::ExitedWithCode(130), "");
}

TEST_F(KeyReaderTest, BellIsCounted) {
  soundBell();
  soundBell();
  EXPECT_EQ(bellCount(), 2);
  startHeadlessScreen();
  EXPECT_EQ(bellCount(), 0);
}

TEST(Cp437, UnicodeFormsOfTheCharactersTheScreensUse) {
  struct Case {
    uint8_t ch;
    char32_t unicode;
  } cases[] = {
      {0, U' '},        {1, U'\u263A'},   {24, U'\u2191'},  {25, U'\u2193'},  {'A', U'A'},
      {127, U'\u2302'}, {128, U'\u00C7'}, {176, U'\u2591'}, {179, U'\u2502'}, {191, U'\u2510'},
      {192, U'\u2514'}, {196, U'\u2500'}, {201, U'\u2554'}, {217, U'\u2518'}, {218, U'\u250C'},
      {219, U'\u2588'}, {225, U'\u00DF'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437ToUnicode(c.ch), c.unicode) << int(c.ch);
    if (c.ch != 0) {
      EXPECT_EQ(unicodeToCp437(c.unicode), c.ch) << int(c.ch);
    }
  }
  // Every byte but 0 has its own character, so typed text maps back one to one.
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), -1);
  EXPECT_EQ(unicodeToCp437(0x1F600), -1);
  EXPECT_EQ(cp437ToAscii(196), '-');
  EXPECT_EQ(cp437ToAscii(218), '+');
  EXPECT_EQ(cp437ToAscii(179), '|');
}

}  // namespace
}  // namespace kestrova
