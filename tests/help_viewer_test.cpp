// The help viewer on the headless screen: the window, its notes, paging,
// cross-references and leaving, driven by scripted keys. An F1 in the
// viewer's key waits takes a snapshot of the screen, so a test can look at
// what the viewer shows while it waits.

#include "ui/help_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "test_support.h"
#include "ui/error_box.h"

namespace kestrova {
namespace {

using test::buildHelpFile;
using test::HelpTopic;
using test::screenAttributes;
using test::screenRows;
using test::TempDir;
using test::writeWholeFile;

const std::vector<HelpTopic> kTopics = {
    {109, "Welcome", "Opening page\n ^Start Kestrova^   ^Paged^\n*E\n"},
    {5, "Paged", "one\n*P\ntwo\n*P\nthree\n*E\n"},
    {6, "Links", "See ^Paged^ or ^Nowhere^, a ^^ caret.\n*P\nsecond ^Single^\n*E\n"},
    {7, "Single", "only page\n*E\n"},
    {63, "Cannot Delete", "About deleting plot files.\n*E\n"},
};

struct Shot {
  std::vector<std::string> rows;
  int category;
  int attr(int row, int col) const { return attrs[row][col]; }
  std::vector<std::vector<int>> attrs;
};

std::vector<Shot> shots;

void takeShot() {
  Shot s;
  s.category = lastHelpCategoryShown();
  s.rows = screenRows();
  s.attrs = screenAttributes();
  shots.push_back(s);
}

struct RecordingPresenter : ErrorPresenter {
  std::vector<std::string> messages;
  void presentError(int, const std::string& message) override { messages.push_back(message); }
  void presentStatus(const char*) override {}
};

constexpr int kShot = kKeyF1;

class HelpViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    ASSERT_FALSE(dir_.path.empty());
    path_ = dir_.file("KESTRV.HLP");
    writeWholeFile(path_, buildHelpFile(kTopics));
    defineHelp(path_);
    setHelpWindow(kHelpTop, kHelpLeft, kHelpBottom, kHelpRight, Frame::kSingle, true);
    setHelpHook(takeShot);  // F1 in the viewer's waits: look at the screen
    previous_ = setErrorPresenter(&errors_);
    shots.clear();
  }
  void TearDown() override {
    setErrorPresenter(previous_);
    setHelpHook(nullptr);
  }

  // Shows `category` with the scripted keys; all of them must be used up.
  void show(int category, std::initializer_list<int> keys) {
    setHelpCategory(category);
    scriptKeys(keys);
    showHelp();
    EXPECT_EQ(scriptLength(), 0u) << "keys left over: the viewer ended early";
  }

  // Inner row `row` of the help window, from its first column, right blanks cut.
  static std::string line(const Shot& s, int row) {
    std::string text = s.rows[static_cast<size_t>(4 + row)].substr(1, 78);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  TempDir dir_{"kestrova_viewer"};
  std::string path_;
  RecordingPresenter errors_;
  ErrorPresenter* previous_ = nullptr;
};

TEST_F(HelpViewerTest, WindowTitleTextAndNotes) {
  show(7, {kShot, kKeyEsc});
  ASSERT_EQ(shots.size(), 1u);
  const Shot& s = shots[0];
  EXPECT_EQ(s.rows[3].substr(0, 1), "\xDA");  // the frame's top left corner on row 3
  EXPECT_EQ(s.rows[24].substr(79, 1), "\xD9");
  EXPECT_EQ(s.rows[3].find(" Kestrova Help "), (80u - 15u) / 2);
  EXPECT_EQ(s.attr(3, 33), settings.boldTextColor);
  EXPECT_EQ(line(s, 0), "only page");
  EXPECT_EQ(s.attr(4, 1), settings.normalTextColor);
  EXPECT_EQ(s.attr(3, 0), settings.menuGraphicsColor);
  EXPECT_EQ(s.rows[24].substr(6, 27), " ESC to Return to Kestrova ");
  EXPECT_EQ(s.attr(24, 7), settings.boldTextColor);
  EXPECT_EQ(s.rows[24].substr(52, 11), std::string(11, '\xC4')) << "one page: no page note";
}

TEST_F(HelpViewerTest, PagingAndItsNotes) {
  show(5, {kShot, kKeyPgDn, kShot, kKeyPgDn, kShot, kKeyPgDn, kShot, kKeyPgUp, kShot, kKeyEsc});
  struct Expected {
    const char* text;
    const char* note;  // at column 52 of the bottom frame
  };
  const Expected expected[] = {{"one", " PgDn "},
                               {"two", " PgUp/PgDn "},
                               {"three", " PgUp "},
                               {"three", " PgUp "},  // PgDn on the last page changes nothing
                               {"two", " PgUp/PgDn "}};
  ASSERT_EQ(shots.size(), 5u);
  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(line(shots[i], 0), expected[i].text);
    EXPECT_EQ(line(shots[i], 1), "");
    std::string note = expected[i].note;
    EXPECT_EQ(shots[i].rows[24].substr(52, note.size()), note);
    // What a longer note left behind is frame line again.
    EXPECT_EQ(shots[i].rows[24][52 + note.size()], '\xC4');
  }
}

TEST_F(HelpViewerTest, OnePageCategoryIgnoresPageKeys) {
  show(7, {kKeyPgUp, kKeyPgDn, 'x', kKeyEnter, kShot, kKeyEsc});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(line(shots[0], 0), "only page");
}

TEST_F(HelpViewerTest, OpeningScreenHasNoEscNoteAndStartKestrovaLeaves) {
  show(kOpeningCategory, {kShot, kKeyEnter});
  ASSERT_EQ(shots.size(), 1u);
  const Shot& s = shots[0];
  EXPECT_EQ(s.rows[24].find("ESC"), std::string::npos);
  EXPECT_EQ(line(s, 1), " Start Kestrova   Paged");
  // The bar starts on the first reference; the other is drawn as a reference.
  EXPECT_EQ(s.attr(5, 2), highlightAttribute());
  EXPECT_EQ(s.attr(5, 15), highlightAttribute());
  EXPECT_EQ(s.attr(5, 19), settings.boldTextColor);
  EXPECT_EQ(s.attr(5, 16), settings.normalTextColor);
  EXPECT_EQ(lastHelpCategoryShown(), kOpeningCategory);
  EXPECT_EQ(currentHelpCategory(), kOpeningCategory) << "the category is restored";
}

TEST_F(HelpViewerTest, EscAlsoLeavesTheOpeningScreen) {
  show(kOpeningCategory, {kKeyEsc});
}

TEST_F(HelpViewerTest, CrossReferencesAreFollowed) {
  // Enter on "Paged"; the hot key S follows "Single" from the second page.
  show(6, {kShot, kKeyEnter, kShot, kKeyEsc});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(line(shots[0], 0), "See Paged or Nowhere, a ^ caret.");
  EXPECT_EQ(shots[1].category, 5);
  EXPECT_EQ(line(shots[1], 0), "one");
  EXPECT_NE(shots[1].rows[24].find("ESC to Return"), std::string::npos);

  shots.clear();
  show(6, {kKeyPgDn, kShot, 's', kShot, kKeyEsc});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(line(shots[0], 0), "second Single");
  EXPECT_EQ(line(shots[1], 0), "only page");
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(HelpViewerTest, ReferenceToAMissingCategoryReportsAndStartsOver) {
  show(6, {kKeyPgDn, kKeyPgUp, kKeyRight, kKeyEnter, kShot, kKeyEsc});
  ASSERT_EQ(errors_.messages.size(), 1u);
  EXPECT_EQ(errors_.messages[0], "Key not found in help file: Nowhere");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].category, 6);
  EXPECT_EQ(line(shots[0], 0), "See Paged or Nowhere, a ^ caret.");
  EXPECT_EQ(shots[0].attr(4, 5), highlightAttribute()) << "the bar starts on the first again";
}

TEST_F(HelpViewerTest, LeavingRestoresTheScreenAndTheCategory) {
  WindowId w = openWindow(10, 10, 14, 40);
  writeText(w, 1, 1, "underneath");
  const std::vector<std::string> before = screenRows();
  pushHelpCategory(44);
  show(5, {kKeyPgDn, kKeyEsc});
  for (int r = 0; r < kScreenRows; ++r) EXPECT_EQ(screenRowText(r), before[r]) << r;
  EXPECT_EQ(currentHelpCategory(), 5);
  popHelpCategory();
  EXPECT_EQ(currentHelpCategory(), 0);
  closeWindow(w);
}

TEST_F(HelpViewerTest, CategoryZeroTakesTheNewestSavedOne) {
  // Saved: 7, then 63, then a 0 on top; the current category is 0 as well.
  setHelpCategory(7);
  pushHelpCategory(63);
  pushHelpCategory(0);
  pushHelpCategory(0);
  scriptKeys({kShot, kKeyEsc});
  showHelp();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].category, 63);
  // The stack is as it was: 0, 0, 63, 7.
  EXPECT_EQ(currentHelpCategory(), 0);
  popHelpCategory();
  EXPECT_EQ(currentHelpCategory(), 0);
  popHelpCategory();
  EXPECT_EQ(currentHelpCategory(), 63);
  popHelpCategory();
  EXPECT_EQ(currentHelpCategory(), 7);
}

TEST_F(HelpViewerTest, NoCategoryAtAll) {
  pushHelpCategory(0);  // a saved 0 does not count
  show(0, {kShot, 'x'});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(line(shots[0], 0), "No help category defined.");
  EXPECT_EQ(line(shots[0], 1), "Press a key to continue.");
  EXPECT_TRUE(errors_.messages.empty());
  EXPECT_EQ(currentHelpCategory(), 0);
}

TEST_F(HelpViewerTest, MissingFileAndMissingCategoryAreReported) {
  defineHelp(dir_.path + "/NONE.HLP");
  setHelpHook(takeShot);
  show(5, {});
  defineHelp(path_);
  setHelpHook(takeShot);
  show(77, {});
  ASSERT_EQ(errors_.messages.size(), 2u);
  EXPECT_EQ(errors_.messages[0].rfind("Can't open help file: ", 0), 0u);
  EXPECT_NE(errors_.messages[0].find("NONE.HLP"), std::string::npos);
  EXPECT_EQ(errors_.messages[1], "Key not found in help file: 77");
  EXPECT_EQ(currentHelpCategory(), 77);
}

TEST_F(HelpViewerTest, F1InTheErrorBoxExplainsTheErrorAndTheBoxWaitsOn) {
  setErrorPresenter(nullptr);
  installErrorBox();
  defineHelp(path_);  // F1 opens the viewer now
  setHelpCategory(1);
  // F1 opens the page of error 10 (category 63), Esc leaves it, the box is
  // still there and 'k' dismisses it.
  scriptKeys({kKeyF1, kKeyEsc, 'k'});
  showError(10, "PLOT.PLT");
  EXPECT_EQ(scriptLength(), 0u);
  EXPECT_EQ(lastHelpCategoryShown(), 63);
  EXPECT_EQ(currentHelpCategory(), 1);
  removeErrorBox();
}

TEST_F(HelpViewerTest, HelpDoesNotOpenInsideHelp) {
  defineHelp(path_);  // F1 calls the viewer itself
  setHelpCategory(5);
  scriptKeys({kKeyF1, kKeyPgDn, kKeyF1, kKeyEsc});
  showHelp();
  EXPECT_EQ(scriptLength(), 0u) << "one Esc leaves: no second viewer was opened";
}

TEST_F(HelpViewerTest, ShippedOpeningScreenStartsOnStartKestrova) {
  defineHelp(std::string(KESTROVA_BIN_DIR) + "/KESTRV.HLP");
  setHelpHook(takeShot);
  show(kOpeningCategory, {kShot, kKeyEnter});
  ASSERT_EQ(shots.size(), 1u);
  const Shot& s = shots[0];
  bool found = false;
  for (int r = 4; r < 24; ++r) {
    size_t at = s.rows[r].find("Start Kestrova");
    if (at == std::string::npos) continue;
    found = true;
    EXPECT_EQ(s.attr(r, static_cast<int>(at)), highlightAttribute());
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(HelpViewerTest, OpeningScreenIsSkippedWithoutATerminal) {
  scriptKeys({'x'});
  showOpeningScreen();
  EXPECT_EQ(scriptLength(), 1u) << "no key was waited for";
  EXPECT_EQ(currentHelpCategory(), 1);
  clearScript();
}

}  // namespace
}  // namespace kestrova
