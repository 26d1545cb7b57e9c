// The help file reader: finding categories by number and name, paging, the
// caret rules, and files that are truncated or corrupt in every way we could
// think of (they must give the error boxes 19 and 30, never a crash).

#include "ui/help_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/path_names.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::buildHelpFile;
using test::helpIndexRecord;
using test::HelpTopic;
using test::readWholeFile;
using test::TempDir;
using test::writeWholeFile;

struct RecordingPresenter : ErrorPresenter {
  std::vector<int> codes;
  std::vector<std::string> messages;
  void presentError(int code, const std::string& message) override {
    codes.push_back(code);
    messages.push_back(message);
  }
  void presentStatus(const char*) override {}
};

class HelpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path.empty());
    path_ = dir_.file("KESTRV.HLP");
    previous_ = setErrorPresenter(&errors_);
  }
  void TearDown() override {
    closeHelpFile(help_);
    setErrorPresenter(previous_);
  }

  void write(const std::string& bytes) {
    closeHelpFile(help_);
    writeWholeFile(path_, bytes);
    errors_.codes.clear();
    errors_.messages.clear();
    ASSERT_TRUE(openHelpFile(help_, path_));
  }

  HelpPage page(int category, int number) {
    int32_t offset = -1;
    if (!findHelpCategory(help_, category, &offset)) return HelpPage{};
    return readHelpPage(help_, offset, number, 20);
  }

  TempDir dir_{"kestrova_help"};
  std::string path_;
  HelpFile help_;
  RecordingPresenter errors_;
  ErrorPresenter* previous_ = nullptr;
};

const std::vector<HelpTopic> kTopics = {
    {109, "Welcome", "Hello\n^Start Kestrova^\n*E\n"},
    {1, "Main Menu", "one\n*P\ntwo a\ntwo b\n*p\nthree\n*E\n"},
    {63, "Cannot Delete", "See ^main menu^ or ^Welcome^, 2^^3.\n*e\n"},
};

TEST_F(HelpFileTest, FindsCategoriesByNumberAndByNameIgnoringCase) {
  write(buildHelpFile(kTopics));
  int32_t offset = 0;
  ASSERT_TRUE(findHelpCategory(help_, 63, &offset));
  EXPECT_EQ(readHelpPage(help_, offset, 0, 20).lines[0], "See main menu or Welcome, 2^3.");
  ASSERT_TRUE(findHelpCategoryNamed(help_, "MAIN MENU", &offset));
  EXPECT_EQ(readHelpPage(help_, offset, 0, 20).lines[0], "one");
  EXPECT_TRUE(errors_.codes.empty());

  std::vector<HelpIndexEntry> index;
  ASSERT_TRUE(readHelpIndex(help_, &index));
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[2].category, 63);
  EXPECT_EQ(index[2].name, "Cannot Delete");
}

TEST_F(HelpFileTest, UnknownCategoryReportsKeyNotFound) {
  write(buildHelpFile(kTopics));
  int32_t offset = 0;
  EXPECT_FALSE(findHelpCategory(help_, 77, &offset));
  EXPECT_FALSE(findHelpCategoryNamed(help_, "Nowhere", &offset));
  ASSERT_EQ(errors_.codes, (std::vector<int>{30, 30}));
  EXPECT_EQ(errors_.messages[0], "Key not found in help file: 77");
  EXPECT_EQ(errors_.messages[1], "Key not found in help file: Nowhere");
}

TEST_F(HelpFileTest, MissingFileReportsCantOpen) {
  EXPECT_FALSE(openHelpFile(help_, path_ + ".none"));
  EXPECT_FALSE(openHelpFile(help_, "/tmp"));  // a directory is no help file either
  // Nor a FIFO, which would hold start-up at the open, nor a device.
  const std::string fifo = path_ + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(openHelpFile(help_, fifo));
  unlink(fifo.c_str());
  EXPECT_FALSE(openHelpFile(help_, "/dev/zero"));
  ASSERT_EQ(errors_.codes, (std::vector<int>{19, 19, 19, 19}));
  EXPECT_EQ(errors_.messages[0], "Can't open help file: " + shortenPath(path_ + ".none", 40));
  int32_t offset = 0;
  EXPECT_FALSE(findHelpCategory(help_, 1, &offset));  // a closed file finds nothing
}

TEST_F(HelpFileTest, PagesAndTheirNotes) {
  write(buildHelpFile(kTopics));
  struct Case {
    int asked, number;
    bool before, after;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, 0, false, true, {"one"}},
      {1, 1, true, true, {"two a", "two b"}},
      {2, 2, true, false, {"three"}},
      {3, 2, true, false, {"three"}},  // past the last page: stays on the last
      {999, 2, true, false, {"three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    HelpPage p = page(1, c.asked);
    EXPECT_EQ(p.number, c.number);
    EXPECT_EQ(p.pagesBefore, c.before);
    EXPECT_EQ(p.pagesAfter, c.after);
    EXPECT_EQ(p.lines, c.lines);
  }
  HelpPage single = page(109, 1);
  EXPECT_EQ(single.number, 0);
  EXPECT_FALSE(single.pagesBefore || single.pagesAfter);
}

TEST_F(HelpFileTest, CrossReferencesStandOverTheirText) {
  write(buildHelpFile(kTopics));
  HelpPage p = page(63, 0);
  ASSERT_EQ(p.crossReferences.size(), 2u);
  EXPECT_EQ(p.crossReferences[0].name, "main menu");
  EXPECT_EQ(p.crossReferences[0].row, 0);
  EXPECT_EQ(p.crossReferences[0].column, 4);
  EXPECT_EQ(p.crossReferences[1].name, "Welcome");
  EXPECT_EQ(p.crossReferences[1].column, 17);
  HelpPage welcome = page(109, 0);
  ASSERT_EQ(welcome.crossReferences.size(), 1u);
  EXPECT_EQ(welcome.crossReferences[0].row, 1);
  EXPECT_EQ(welcome.crossReferences[0].name, "Start Kestrova");
}

TEST_F(HelpFileTest, CaretRules) {
  struct Case {
    const char* raw;
    const char* shown;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a^^b", "a^b", {}},
      {"^^^A^", "^A", {"A"}},
      {"^A^^^", "A^", {"A"}},
      {"^A^^B^", "AB", {"A", "B"}},
      {"open ^caret", "open ^caret", {}},
      {"^", "^", {}},
      {"tab\there", "tab here", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    std::vector<HelpCrossReference> refs;
    EXPECT_EQ(parseHelpLine(c.raw, 3, &refs), c.shown);
    std::vector<std::string> names;
    for (const auto& r : refs) names.push_back(r.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(HelpFileTest, LinesAreReadAsAtMostSeventyNineCharacters) {
  std::string exact(79, 'x'), longer(85, 'y');
  write(buildHelpFile({{5, "Lines", exact + "\r\n" + longer + "\nlast\r\n*E\r\n"}}));
  HelpPage p = page(5, 0);
  // The line end right after 79 characters belongs to that line; a longer
  // line goes on as the next one. CR LF ends lines as LF does.
  EXPECT_EQ(p.lines, (std::vector<std::string>{exact, std::string(79, 'y'), "yyyyyy", "last"}));
  EXPECT_FALSE(p.pagesAfter);
}

TEST_F(HelpFileTest, KeepsNoMoreLinesThanTheWindowHolds) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "row " + std::to_string(i) + "\n";
  write(buildHelpFile({{5, "Long", text + "*P\nnext\n*E\n"}}));
  int32_t offset = 0;
  ASSERT_TRUE(findHelpCategory(help_, 5, &offset));
  HelpPage p = readHelpPage(help_, offset, 0, 20);
  EXPECT_EQ(p.lines.size(), 20u);
  EXPECT_TRUE(p.pagesAfter);
  EXPECT_EQ(readHelpPage(help_, offset, 1, 20).lines, (std::vector<std::string>{"next"}));
}

TEST_F(HelpFileTest, IndexMarkerIsNeededAndIgnoresCase) {
  write(buildHelpFile(kTopics, "*index of categories\n"));
  EXPECT_EQ(page(1, 0).lines, (std::vector<std::string>{"one"}));
  for (const std::string marker : {"", "I\n", "**I\n", "*X\n", "*I"}) {
    SCOPED_TRACE(marker);
    write(buildHelpFile(kTopics, marker).substr(0, marker == "*I" ? 2 : std::string::npos));
    int32_t offset = 0;
    EXPECT_FALSE(findHelpCategory(help_, 109, &offset));
    EXPECT_EQ(errors_.codes, (std::vector<int>{30}));
    std::vector<HelpIndexEntry> index;
    EXPECT_FALSE(readHelpIndex(help_, &index));
  }
}

TEST_F(HelpFileTest, OffsetsOutsideTheFileAreNotFound) {
  std::string good = buildHelpFile(kTopics);
  const int32_t bad[] = {-2, INT32_MIN, INT32_MAX, static_cast<int32_t>(good.size()) + 1};
  for (int32_t value : bad) {
    SCOPED_TRACE(value);
    std::string corrupt = good;
    corrupt.replace(3 + 32, 4, helpIndexRecord(0, "", value).substr(32));
    write(corrupt);
    EXPECT_TRUE(page(109, 0).lines.empty());
    EXPECT_EQ(errors_.codes, (std::vector<int>{30}));
    EXPECT_FALSE(page(1, 0).lines.empty()) << "the other records still work";
  }
  // Offset -1 closes the index: the records after it are not looked at.
  std::string closed = good;
  closed.replace(3 + 36 + 32, 4, helpIndexRecord(0, "", -1).substr(32));
  write(closed);
  EXPECT_TRUE(page(63, 0).lines.empty());
  EXPECT_EQ(errors_.codes, (std::vector<int>{30}));
}

TEST_F(HelpFileTest, NameWithoutItsNulIsCutAtThirtyBytes) {
  std::string file = buildHelpFile(kTopics);
  file.replace(3 + 2, 30, std::string(30, 'N'));
  write(file);
  std::vector<HelpIndexEntry> index;
  ASSERT_TRUE(readHelpIndex(help_, &index));
  EXPECT_EQ(index[0].name, std::string(30, 'N'));
  int32_t offset = 0;
  EXPECT_TRUE(findHelpCategoryNamed(help_, std::string(30, 'n'), &offset));
}

TEST_F(HelpFileTest, ACategoryWithoutItsEndRunsToTheEndOfTheFile) {
  write(buildHelpFile({{1, "One", "first\n*P\nsecond\n"}}));
  EXPECT_EQ(page(1, 5).lines, (std::vector<std::string>{"second"}));
  EXPECT_FALSE(page(1, 5).pagesAfter);
}

TEST_F(HelpFileTest, AHugeIndexIsReadToItsEndWithoutHanging) {
  std::string index;
  for (int i = 0; i < 100000; ++i) index += helpIndexRecord(2000 + (i % 30000), "Many", 3);
  write("*I\n" + index + helpIndexRecord(7, "Last", 3) + "text\n*E\n");
  int32_t offset = 0;
  EXPECT_TRUE(findHelpCategory(help_, 7, &offset));
  EXPECT_FALSE(findHelpCategory(help_, 8, &offset));
  std::vector<HelpIndexEntry> entries;
  ASSERT_TRUE(readHelpIndex(help_, &entries));
  EXPECT_EQ(entries.size(), 65536u);
}

// Every category of a real help file, read through every page, as the viewer
// would: any failure must be an error box 30, never a crash or an overrun.
void readEverything(HelpFile& help, const std::vector<HelpIndexEntry>& wanted,
                    bool followReferences = true) {
  for (const HelpIndexEntry& e : wanted) {
    int32_t offset = 0;
    if (!findHelpCategory(help, e.category, &offset)) continue;
    for (int p = 0; p < 4; ++p) {
      HelpPage page = readHelpPage(help, offset, p, 20);
      ASSERT_LE(page.lines.size(), 20u);
      for (size_t r = 0; followReferences && r < page.crossReferences.size(); ++r) {
        int32_t target = 0;
        findHelpCategoryNamed(help, page.crossReferences[r].name, &target);
      }
    }
  }
}

class ShippedHelpCorruptionTest : public HelpFileTest {
 protected:
  void SetUp() override {
    HelpFileTest::SetUp();
    good_ = readWholeFile(std::string(KESTROVA_BIN_DIR) + "/KESTRV.HLP");
    ASSERT_GT(good_.size(), 100u) << "the build makes KESTRV.HLP";
    write(good_);
    ASSERT_TRUE(readHelpIndex(help_, &index_));
    ASSERT_FALSE(index_.empty());
    // Reading every category after every cut would take long under the
    // sanitizers; a spread of them, the last one included, reaches every
    // part of the file.
    for (size_t i = 0; i < index_.size(); i += 8) sample_.push_back(index_[i]);
    sample_.push_back(index_.back());
  }

  void expectOnlyKeyNotFound() {
    for (int code : errors_.codes) EXPECT_EQ(code, 30);
  }

  std::string good_;
  std::vector<HelpIndexEntry> index_;
  std::vector<HelpIndexEntry> sample_;
};

TEST_F(ShippedHelpCorruptionTest, TruncatedAtManyLengths) {
  // Byte by byte where a cut splits the marker, the first records or the
  // end of the index; in steps prime to the record size elsewhere.
  size_t indexEnd = 3 + (index_.size() + 1) * 36;
  auto step = [indexEnd](size_t n) -> size_t {
    if (n < 3 + 2 * 36 || (n + 40 > indexEnd && n < indexEnd + 64)) return 1;
    return n < indexEnd ? 7 : 61;
  };
  for (size_t n = 0; n < good_.size(); n += step(n)) {
    SCOPED_TRACE(n);
    write(good_.substr(0, n));
    readEverything(help_, sample_, false);
    expectOnlyKeyNotFound();
    if (n < indexEnd) {
      // A category whose record was cut off is not found.
      size_t whole = n < 3 ? 0 : (n - 3) / 36;
      if (whole < index_.size()) {
        int32_t offset;
        EXPECT_FALSE(findHelpCategory(help_, index_[whole].category, &offset));
      }
    }
  }
}

TEST_F(ShippedHelpCorruptionTest, EveryOffsetBent) {
  const int32_t size = static_cast<int32_t>(good_.size());
  const int32_t values[] = {0, 1, 3, 40, size - 1, size, size + 1, -1, -2, INT32_MIN, INT32_MAX};
  for (size_t r = 0; r < index_.size(); r += 1 + index_.size() / 25) {
    for (int32_t v : values) {
      SCOPED_TRACE(std::to_string(r) + " -> " + std::to_string(v));
      std::string bent = good_;
      bent.replace(3 + r * 36 + 32, 4, helpIndexRecord(0, "", v).substr(32));
      write(bent);
      readEverything(help_, {index_[r]});
      readEverything(help_, sample_, false);
      expectOnlyKeyNotFound();
    }
  }
}

TEST_F(ShippedHelpCorruptionTest, MarksRemoved) {
  std::string noEnds = good_, noPages = good_;
  for (size_t at; (at = noEnds.find("\n*E\n")) != std::string::npos;) noEnds.erase(at + 1, 3);
  for (size_t at; (at = noPages.find("\n*P\n")) != std::string::npos;) noPages.erase(at + 1, 3);
  std::string noMarker = good_;
  noMarker[1] = 'X';
  for (const std::string* bytes : {&noEnds, &noPages, &noMarker}) {
    write(*bytes);
    readEverything(help_, index_);
    expectOnlyKeyNotFound();
  }
  EXPECT_EQ(errors_.codes.size(), index_.size()) << "no marker: every category is missing";
}

TEST_F(ShippedHelpCorruptionTest, RandomBytesFlipped) {
  std::srand(5);
  for (int round = 0; round < 200; ++round) {
    std::string bent = good_;
    for (int k = 0; k < 8; ++k) bent[std::rand() % bent.size()] = static_cast<char>(std::rand());
    write(bent);
    readEverything(help_, sample_);
    expectOnlyKeyNotFound();
  }
}

}  // namespace
}  // namespace kestrova
