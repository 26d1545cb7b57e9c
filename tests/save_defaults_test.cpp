#include "settings/save_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::TempDir;

std::vector<std::string> picture;
int categoryInQuestion = -1;
void onHelp() {
  picture = test::screenRows();
  categoryInQuestion = currentHelpCategory();
}

class SaveDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    clearLastError();
    ASSERT_FALSE(tmp.path.empty());
    exe = tmp.path + "/kestrova";
    original = test::readFileBytes(KESTROVA_EXE);
    ASSERT_FALSE(original.empty());
    test::writeWholeFile(exe, std::string(original.begin(), original.end()), 0755);
    const auto at = test::settingsMarkerOffsets(original);
    ASSERT_EQ(at.size(), 1u);
    recordAt = at[0];
  }
  void TearDown() override {
    setHelpHook(nullptr);
    clearScript();
    settings = builtInDefaults();
  }
  // The record as it stands in the copy of the program file.
  SettingsRecord savedRecord() {
    const std::vector<uint8_t> bytes = test::readFileBytes(exe);
    SettingsRecord r{};
    if (bytes.size() >= recordAt + sizeof r) std::memcpy(&r, bytes.data() + recordAt, sizeof r);
    return r;
  }
  TempDir tmp{"ksave"};
  std::string exe;
  std::vector<uint8_t> original;
  size_t recordAt = 0;
};

TEST_F(SaveDefaultsTest, OnlyYesWritesTheRecordIntoTheProgramFile) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool saved;
  };
  const Case cases[] = {
      {"Enter takes No, where the bar starts", {kKeyEnter}, false},
      {"Esc", {kKeyEsc}, false},
      {"nobody answers", {}, false},
      {"Down to Yes", {kKeyDown, kKeyEnter}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeWholeFile(exe, std::string(original.begin(), original.end()), 0755);
    settings = builtInDefaults();
    settings.baudRate = 2400;
    setHelpCategory(7);
    for (int k : c.keys) scriptKeys({k});
    offerToSave(exe);
    EXPECT_EQ(scriptLength(), 0u);
    EXPECT_EQ(activeWindow(), kNoWindow);
    EXPECT_EQ(currentHelpCategory(), 7);
    EXPECT_EQ(lastErrorCode(), -1);
    if (c.saved) {
      // Copied out first: the record is packed, its fields unaligned.
      const SettingsRecord saved = savedRecord();
      const int32_t baudRate = saved.baudRate, markerPosition = saved.markerPosition;
      EXPECT_EQ(baudRate, 2400);
      EXPECT_EQ(markerPosition, static_cast<int32_t>(recordAt));
    } else {
      EXPECT_EQ(test::readFileBytes(exe), original);
    }
  }
}

TEST_F(SaveDefaultsTest, QuestionWindowAndItsHelp) {
  setHelpHook(onHelp);
  scriptKeys({kKeyF1, kKeyEsc});
  offerToSave(exe);
  ASSERT_EQ(picture.size(), 25u);
  EXPECT_EQ(categoryInQuestion, kSaveDefaultsHelpCategory);
  EXPECT_NE(picture[8].find(" Changes Made "), std::string::npos);
  EXPECT_EQ(picture[10].substr(22, 25), "Save changes as defaults?");
  EXPECT_EQ(picture[10].substr(52, 3), "No ");
  EXPECT_EQ(picture[11].substr(52, 3), "Yes");
}

TEST_F(SaveDefaultsTest, FailuresAreReportedWithTheUpdatesResult) {
  const std::string missing = tmp.path + "/absent";
  scriptKeys({kKeyDown, kKeyEnter});
  offerToSave(missing);
  EXPECT_EQ(lastErrorCode(), 6);
  EXPECT_NE(lastErrorText().find("Code: 1"), std::string::npos) << lastErrorText();

  // A program file without the marker: result 3, nothing written.
  const std::string bare = tmp.path + "/bare";
  test::writeWholeFile(bare, "no record here", 0755);
  clearLastError();
  scriptKeys({kKeyDown, kKeyEnter});
  offerToSave(bare);
  EXPECT_EQ(lastErrorCode(), 6);
  EXPECT_NE(lastErrorText().find("Code: 3"), std::string::npos) << lastErrorText();
  EXPECT_EQ(test::readWholeFile(bare), "no record here");
}

}  // namespace
}  // namespace kestrova
