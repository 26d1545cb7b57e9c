#include "ui/pick_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::screenAttributes;
using test::screenRows;

// F1 in the middle of a script takes a picture of the screen, so that tests
// see the page while the list is still open.
std::vector<std::string> picture;
std::vector<std::vector<int>> pictureAttrs;
void takePicture() {
  picture = screenRows();
  pictureAttrs = screenAttributes();
}

const std::string kH(1, '\xC4');  // the single frame's horizontal line
std::string line(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kH;
  return s;
}

class PickListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    setHelpHook(takePicture);
    picture.clear();
    // 23 items in a window whose inside is 29 x 3: cells of 6, three columns
    // (gap 2, margin 1), eight rows of which three show.
    for (int i = 0; i < 23; ++i)
      items.push_back("item" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    where.top = 2;
    where.left = 10;
    where.bottom = 6;
    where.right = 40;
    where.frameAttr = 5;
    where.textAttr = 3;
    where.barAttr = 0x70;
  }
  void TearDown() override {
    setHelpHook(nullptr);
    clearScript();
  }
  int pick(std::initializer_list<int> keys, int initial = 0, int* status = nullptr) {
    scriptKeys(keys);
    return pickList(where, items, initial, {}, status);
  }
  // The item text shown at the first cell of the page in the last picture.
  std::string firstShown() const { return picture.at(3).substr(14, 6); }

  std::vector<std::string> items;
  PickWindow where;
};

TEST(PickLayoutTest, Arithmetic) {
  struct Case {
    int width, height, longest;
    int columns, gap, margin, cellWidth;
  };
  const Case cases[] = {
      {18, 5, 1, 5, 2, 0, 1},     // three one-letter items in a framed window 20 wide
      {29, 3, 6, 3, 2, 1, 6},     // the fixture's list
      {3, 2, 3, 1, 0, 0, 3},      // "No"/"Yes" in the overwrite question
      {5, 2, 3, 1, 1, 0, 3},      // the same in a window made one column wide
      {10, 4, 25, 1, 0, 0, 10},   // a long name is cut to the inside
      {1, 1, 0, 1, 0, 0, 0},      // no room for even the margins
      {78, 20, 12, 5, 3, 0, 12},  // a file list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " longest " << c.longest);
    PickLayout l = pickLayout(c.width, c.height, c.longest);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.gap, c.gap);
    EXPECT_EQ(l.margin, c.margin);
    EXPECT_EQ(l.cellWidth, c.cellWidth);
    EXPECT_EQ(l.pageSize, c.columns * c.height);
  }
}

TEST(PickTextTest, CutAndCellForms) {
  EXPECT_EQ(cutToWidth("short.plt", 12), "short.plt");
  EXPECT_EQ(cutToWidth("a_very_long_file_name.plt", 10), "a_ver~.plt");
  EXPECT_EQ(cutToWidth("long_directory_name/", 9), "long~ame/");
  EXPECT_EQ(cutToWidth("abcdef", 3), "ab~");
  EXPECT_EQ(cutToWidth("abcdef", 0), "");
  // Control characters never reach the cells; UTF-8 letters that code page 437
  // holds are shown as such, other bytes as '?'.
  EXPECT_EQ(cellText("a\nb\tc\x7f"), "a?b?c?");
  EXPECT_EQ(cellText("caf\xC3\xA9"), "caf\x82");
  EXPECT_EQ(cellText("\xE2\x82\xAC\xFF\xC3"), "???");
  EXPECT_EQ(cellText("\xE2\x97\x99"), "?");  // a glyph whose byte is the line feed
}

TEST_F(PickListTest, ItemsStandInCellsWithTheBarOnTheCurrentOne) {
  scriptKeys({kKeyRight, kKeyF1, kKeyEnter});
  ASSERT_EQ(pickList(where, items, 0), 1);
  // Inner row 0 is screen row 3; the inside starts at screen column 11.
  EXPECT_EQ(picture[3].substr(11, 29), "   item00  item01  item02    ");
  EXPECT_EQ(picture[5].substr(11, 29), "   item06  item07  item08    ");
  EXPECT_EQ(pictureAttrs[3][14], 3);
  EXPECT_EQ(pictureAttrs[3][22], 0x70);  // item01 carries the bar
  EXPECT_EQ(pictureAttrs[3][27], 0x70);
  EXPECT_EQ(pictureAttrs[3][28], 3);
  // The window is gone again afterwards.
  EXPECT_EQ(activeWindow(), kNoWindow);
}

TEST_F(PickListTest, ThreeOneLetterItemsShareTheFirstRow) {
  items = {"A", "B", "C"};
  where = PickWindow{5, 0, 9, 19, Frame::kSingle, 5, 3, 0x70};
  scriptKeys({kKeyF1, kKeyEsc});
  int status = 99;
  EXPECT_EQ(pickList(where, items, 0, {}, &status), -1);
  EXPECT_EQ(status, kPickEscape);
  EXPECT_EQ(picture[6].substr(1, 18), "  A  B  C         ");
}

TEST_F(PickListTest, KeysMoveTheBarAndThePage) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int initial;
    int chosen;
    const char* firstOnPage;
  };
  const Case cases[] = {
      {"enter at once", {}, 0, 0, "item00"},
      {"right", {kKeyRight}, 0, 1, "item00"},
      {"right wraps to the next row", {kKeyRight, kKeyRight, kKeyRight}, 0, 3, "item00"},
      {"left at the first item", {kKeyLeft}, 0, 0, "item00"},
      {"up at the first row", {kKeyUp}, 0, 0, "item00"},
      {"down stays on the page", {kKeyDown, kKeyDown}, 0, 6, "item00"},
      {"down past the page scrolls a row", {kKeyDown, kKeyDown, kKeyDown}, 0, 9, "item03"},
      {"down to the last row",
       {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown},
       0,
       21,
       "item15"},
      {"down where no item is below scrolls without the bar",
       {kKeyRight, kKeyRight, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown},
       0,
       20,
       "item15"},
      {"right past the page scrolls a row",
       {kKeyEnd, kKeyHome, kKeyDown, kKeyDown, kKeyRight, kKeyRight, kKeyRight},
       0,
       9,
       "item03"},
      {"left before the page scrolls back", {kKeyPgDn, kKeyLeft}, 0, 8, "item06"},
      {"up before the page scrolls back", {kKeyPgDn, kKeyUp}, 0, 6, "item06"},
      {"end", {kKeyEnd}, 0, 22, "item15"},
      {"end then home", {kKeyEnd, kKeyHome}, 0, 0, "item00"},
      {"page down keeps the bar's place", {kKeyRight, kKeyPgDn}, 0, 10, "item09"},
      {"the last page ends with the last row", {kKeyRight, kKeyPgDn, kKeyPgDn}, 0, 16, "item15"},
      {"page down on the last page", {kKeyEnd, kKeyPgDn}, 0, 22, "item15"},
      {"page down moves up a row where no item is",
       {kKeyDown, kKeyDown, kKeyRight, kKeyRight, kKeyPgDn, kKeyPgDn},
       0,
       20,
       "item15"},
      {"page up from the end", {kKeyEnd, kKeyPgUp}, 0, 13, "item06"},
      {"page up stops at the top", {kKeyEnd, kKeyPgUp, kKeyPgUp}, 0, 7, "item00"},
      {"page up on the first page", {kKeyRight, kKeyPgUp}, 0, 1, "item00"},
      {"initial index on the page", {}, 5, 5, "item00"},
      {"initial index brings its row to the top", {}, 10, 10, "item09"},
      {"initial index near the end", {}, 20, 20, "item15"},
      {"initial index outside the list", {}, 40, 0, "item00"},
      {"negative initial index", {}, -3, 0, "item00"},
      {"other keys do nothing", {kKeyIns, kKeyF10, kKeyTab}, 0, 0, "item00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startHeadlessScreen();
    for (int k : c.keys) scriptKeys({k});
    scriptKeys({kKeyF1, kKeyEnter});
    int status = 0;
    EXPECT_EQ(pickList(where, items, c.initial, {}, &status), c.chosen);
    EXPECT_EQ(status, kPickChosen);
    EXPECT_EQ(firstShown(), c.firstOnPage);
    EXPECT_EQ(scriptLength(), 0u);
  }
}

TEST_F(PickListTest, LettersFindTheNextItemIgnoringCase) {
  items = {"alpha", "Beta", "gamma", "bravo", "Alpha2"};
  where.right = -1;
  where.bottom = 8;
  struct Case {
    std::vector<int> keys;
    int chosen;
  };
  const Case cases[] = {
      {{'b'}, 1},      {{'b', 'B'}, 3}, {{'b', 'b', 'b'}, 1},  // on from the top again
      {{'a'}, 4},                   // the search starts after the current item
      {{'A', 'a'}, 0}, {{'z'}, 0},  // no match, no movement
      {{'g', 'z'}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << c.keys.size() << " chosen " << c.chosen);
    for (int k : c.keys) scriptKeys({k});
    scriptKeys({kKeyEnter});
    EXPECT_EQ(pickList(where, items, 0), c.chosen);
  }
}

TEST_F(PickListTest, YesMovesTheBarWithoutChoosing) {
  items = {"No", "Yes"};
  where = PickWindow{11, 67, 14, 71, Frame::kSingle, 5, 3, 0x70};
  scriptKeys({'y', kKeyF1, kKeyEnter});
  EXPECT_EQ(pickList(where, items, 0), 1);
  ASSERT_FALSE(picture.empty());  // the list was still open after Y
  EXPECT_EQ(picture[13].substr(68, 3), "Yes");
  EXPECT_EQ(pictureAttrs[13][68], 0x70);
}

// The move call sees the bar's item when the list opens and after each
// move, and not for keys that leave the bar where it is.
TEST_F(PickListTest, MoveCallFollowsTheBar) {
  std::vector<int> seen;
  scriptKeys({kKeyRight, kKeyLeft, kKeyHome, kKeyDown, kKeyEnd, kKeyEnd, kKeyEnter});
  EXPECT_EQ(pickList(where, items, 4, {}, nullptr, [&](int i) { seen.push_back(i); }), 22);
  EXPECT_EQ(seen, (std::vector<int>{4, 5, 4, 0, 3, 22}));
}

TEST_F(PickListTest, PageNotesAndArrows) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::string note;  // screen row 6, columns 30..38
    int upArrow, downArrow;
  };
  const Case cases[] = {
      {"first page", {}, line(5) + "PgDn", 179, 25},
      {"middle", {kKeyPgDn}, "PgUp/PgDn", 24, 25},
      {"last page", {kKeyEnd}, "PgUp" + line(5), 24, 179},
      {"back at the top", {kKeyEnd, kKeyHome}, line(5) + "PgDn", 179, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k : c.keys) scriptKeys({k});
    scriptKeys({kKeyF1, kKeyEsc});
    EXPECT_EQ(pickList(where, items, 0), -1);
    EXPECT_EQ(picture[6].substr(30, 9), c.note);
    EXPECT_EQ(static_cast<unsigned char>(picture[3][40]), c.upArrow);
    EXPECT_EQ(static_cast<unsigned char>(picture[5][40]), c.downArrow);
    for (int col = 30; col < 39; ++col)
      EXPECT_EQ(pictureAttrs[6][col], picture[6][col] == kH[0] ? 5 : 11) << col;
  }

  // A list that fits shows plain frame lines; so does a narrow window, and
  // without the mouse there are no arrows.
  items.resize(9);
  scriptKeys({kKeyF1, kKeyEsc});
  pickList(where, items, 0);
  EXPECT_EQ(picture[6].substr(30, 9), line(9));
  EXPECT_EQ(static_cast<unsigned char>(picture[5][40]), 179);

  items = {"a", "b", "c", "d", "e", "f"};
  where = PickWindow{2, 10, 5, 20, Frame::kSingle, 5, 3, 0x70};  // 11 wide, 2 rows inside
  setMouseEnabled(false);
  scriptKeys({kKeyF1, kKeyEsc});
  pickList(where, items, 0);
  setMouseEnabled(true);
  EXPECT_EQ(picture[5].substr(11, 9), line(9));
  EXPECT_EQ(static_cast<unsigned char>(picture[4][20]), 179);
}

TEST_F(PickListTest, Mouse) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> clicks;  // left clicks at screen row, column
    int chosen;                               // after a final Enter unless a click chose
  };
  const Case cases[] = {
      {"down arrow scrolls a row", {{5, 40}}, 3},
      {"down arrow twice", {{5, 40}, {5, 40}}, 6},
      {"up arrow hidden on the first page", {{3, 40}}, 0},
      {"PgDn note scrolls a page", {{6, 35}}, 9},
      {"PgUp note after PgDn", {{6, 35}, {6, 30}}, 0},
      {"a click on an item chooses it", {{4, 22}}, 4},
      {"a click beside the items does nothing", {{4, 12}}, 0},
      {"a click on an empty cell of the last row", {{6, 35}, {6, 35}, {5, 30}}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [row, col] : c.clicks) scriptClick(row, col);
    scriptKeys({kKeyEnter});
    EXPECT_EQ(pickList(where, items, 0), c.chosen);
    clearScript();
  }

  // A press on one item and a release on another chooses nothing but moves the bar.
  scriptMouse(InputKind::kMousePress, 4, 22);
  scriptMouse(InputKind::kMouseRelease, 4, 30);
  scriptKeys({kKeyEnter});
  EXPECT_EQ(pickList(where, items, 0), 4);

  // The right button backs out as Esc does.
  scriptClick(4, 22, MouseButton::kRight);
  int status = 0;
  EXPECT_EQ(pickList(where, items, 0, {}, &status), -1);
  EXPECT_EQ(status, kPickEscape);
}

TEST_F(PickListTest, LongItemsAreCutToFitRatherThanHidden) {
  items = {"a_very_long_file_name.plt", "b.plt"};
  where = PickWindow{2, 10, 5, 21, Frame::kSingle, 5, 3, 0x70};
  scriptKeys({kKeyF1, kKeyDown, kKeyEnter});
  EXPECT_EQ(pickList(where, items, 0), 1);
  EXPECT_EQ(picture[3].substr(11, 10), "a_ver~.plt");
  EXPECT_EQ(picture[4].substr(11, 10), "b.plt     ");
}

TEST_F(PickListTest, OneColumnWideWindowAndDecoration) {
  items = {"No", "Yes"};
  where = PickWindow{11, 67, 14, -1, Frame::kSingle, 5, 3, 0x70};
  WindowId decorated = kNoWindow;
  scriptKeys({kKeyF1, kKeyEnter});
  EXPECT_EQ(pickList(where, items, 0,
                     [&](WindowId w) {
                       decorated = w;
                       setWindowTitle(w, "Q", 11);
                     }),
            0);
  EXPECT_NE(decorated, kNoWindow);
  // Frame at 67 and 73, a blank either side of the three-character cell.
  EXPECT_EQ(picture[11].substr(67, 7), "\xDA" + line(2) + "Q" + line(2) + "\xBF");
  EXPECT_EQ(picture[12].substr(67, 7), "\xB3 No  \xB3");
}

TEST_F(PickListTest, ListsThatCannotBeShown) {
  struct Case {
    const char* name;
    PickWindow where;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"off the screen", PickWindow{20, 0, 30, 20, Frame::kSingle, 5, 3, 0x70}, {"a"}},
      {"no inside", PickWindow{2, 2, 3, 20, Frame::kSingle, 5, 3, 0x70}, {"a"}},
      {"no items", PickWindow{2, 2, 8, 20, Frame::kSingle, 5, 3, 0x70}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptKeys({kKeyEnter});
    int status = 0;
    EXPECT_EQ(pickList(c.where, c.items, 0, {}, &status), -1);
    EXPECT_EQ(status, kPickNotShown);
    EXPECT_EQ(scriptLength(), 1u);  // nothing was waited for
    clearScript();
  }
}

TEST_F(PickListTest, WithoutAScriptEveryWaitBacksOut) {
  // Runs without a terminal: nothing waits, the list backs out.
  int status = 0;
  EXPECT_EQ(pickList(where, items, 3, {}, &status), -1);
  EXPECT_EQ(status, kPickEscape);
}

}  // namespace
}  // namespace kestrova
