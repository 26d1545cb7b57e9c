#include "settings/save_defaults.h"
#include "settings/user_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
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

// XDG_CONFIG_HOME set for one scope, and put back as it was.
struct ConfigHomeAs {
  std::string before;
  bool had;
  explicit ConfigHomeAs(const std::string& path) {
    const char* v = std::getenv("XDG_CONFIG_HOME");
    had = v != nullptr;
    if (had) before = v;
    setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ConfigHomeAs() {
    if (had)
      setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
};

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

// Installed system-wide or read-only: the save goes to the user's own file,
// the program file stays as it was, the notice says where, and a record read
// back from the file is the one saved.
TEST_F(SaveDefaultsTest, AProgramFileThatCannotBeWrittenSavesToTheUsersFile) {
  const std::string config = tmp.path + "/config";
  const ConfigHomeAs home(config);
  ASSERT_EQ(chmod(exe.c_str(), 0555), 0);
  settings.baudRate = 19200;
  setHelpHook(onHelp);
  scriptKeys({kKeyDown, kKeyEnter, kKeyF1, kKeyEnter});  // Yes; the notice's picture; its key
  offerToSave(exe);
  EXPECT_EQ(lastErrorCode(), -1) << lastErrorText();
  EXPECT_EQ(scriptLength(), 0u);
  EXPECT_EQ(activeWindow(), kNoWindow);
  EXPECT_EQ(test::readFileBytes(exe), original);
  const std::string file = config + "/kestrova/settings";
  EXPECT_EQ(userSettingsPath(), file);
  ASSERT_EQ(picture.size(), 25u);
  EXPECT_NE(picture[10].find(" Defaults Saved "), std::string::npos) << picture[10];
  bool named = false;
  for (const std::string& row : picture) named |= row.find("/kestrova/settings") != std::string::npos;
  EXPECT_TRUE(named);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  SettingsRecord next = builtInDefaults();
  std::string problem;
  EXPECT_EQ(readUserSettings(next, problem), kUserSettingsRead) << problem;
  const int32_t baudRate = next.baudRate;
  EXPECT_EQ(baudRate, 19200);
}

// A file that is not a whole settings record is named as damaged and leaves
// the record alone; no file at all is no news.
TEST_F(SaveDefaultsTest, AUserFileThatIsNotASettingsRecordIsIgnored) {
  SettingsRecord good = builtInDefaults();
  good.baudRate = 300;
  const std::string whole(reinterpret_cast<const char*>(&good), sizeof good);
  std::string badMarker = whole;
  badMarker[0] = 'X';
  const struct {
    const char* name;
    std::string bytes;  // nullptr-like: "-" = no file
    int result;
    const char* problem;
  } cases[] = {
      {"absent", "-", kUserSettingsAbsent, ""},
      {"whole", whole, kUserSettingsRead, ""},
      {"empty", "", kUserSettingsDamaged, "it holds 0 of the 773 bytes of a settings record"},
      {"cut short", whole.substr(0, 100), kUserSettingsDamaged,
       "it holds 100 of the 773 bytes of a settings record"},
      {"longer", whole + "x", kUserSettingsDamaged, "it is longer than a settings record"},
      {"another marker", badMarker, kUserSettingsDamaged, "it does not begin as a settings record"},
  };
  const std::string file = tmp.path + "/user-settings";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(file.c_str());
    if (c.bytes != "-") test::writeWholeFile(file, c.bytes);
    SettingsRecord r = builtInDefaults();
    std::string problem;
    EXPECT_EQ(readUserSettings(r, problem, file), c.result);
    EXPECT_EQ(problem, c.problem);
    const int32_t baudRate = r.baudRate;
    EXPECT_EQ(baudRate, c.result == kUserSettingsRead ? 300 : 9600);
  }
}

TEST_F(SaveDefaultsTest, FailuresAreReportedWithTheUpdatesResult) {
  // Neither the program file nor the user's directory can be written (its
  // parent is a file): code 1, as before there was a user's file.
  const std::string blocker = tmp.path + "/a-file";
  test::writeWholeFile(blocker, "");
  const std::string missing = tmp.path + "/absent";
  scriptKeys({kKeyDown, kKeyEnter});
  {
    const ConfigHomeAs home(blocker + "/config");
    offerToSave(missing);
  }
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
