#include "core/error_report.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

// Without an error box, messages go to standard error; bytes from a plot file
// or a file name must not reach the terminal as control codes.
TEST(ErrorReport, StandardErrorShowsControlBytesAsEscapes) {
  struct Case {
    const char* detail;
    const char* shown;
  } cases[] = {
      {"PA", "kestrova: Unrecognized plot command: PA\n"},
      {"A\x1b", "kestrova: Unrecognized plot command: A\\x1b\n"},
      {"\x1b]0;x\x07", "kestrova: Unrecognized plot command: \\x1b]0;x\\x07\n"},
      {"\x7f\t", "kestrova: Unrecognized plot command: \\x7f\\x09\n"},
      {"p\xc3\xa4rt7", "kestrova: Unrecognized plot command: p\xc3\xa4rt7\n"},  // UTF-8 kept
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    showError(18, c.detail);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown) << c.detail;
    EXPECT_EQ(lastErrorText(), std::string("Unrecognized plot command: ") + c.detail);
  }
}

TEST(ErrorReport, HelpStackHoldsTwentyAndIgnoresExtraPops) {
  resetHelpContext();
  setHelpCategory(1);
  for (int i = 0; i < kHelpStackSize; ++i) pushHelpCategory(100 + i);
  EXPECT_EQ(currentHelpCategory(), 100 + kHelpStackSize - 1);
  pushHelpCategory(500);  // full: nothing saved, current unchanged
  EXPECT_EQ(currentHelpCategory(), 100 + kHelpStackSize - 1);
  for (int i = 0; i < kHelpStackSize; ++i) popHelpCategory();
  EXPECT_EQ(currentHelpCategory(), 1);
  popHelpCategory();  // empty: nothing happens
  EXPECT_EQ(currentHelpCategory(), 1);
  resetHelpContext();
}

}  // namespace
}  // namespace kestrova
