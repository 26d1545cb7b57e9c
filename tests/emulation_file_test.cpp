#include "emulation/emulation_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::readWholeFile;
using test::TempDir;
using test::writeWholeFile;

// Keeps every message the loader shows, in order.
struct CapturedErrors : ErrorPresenter {
  std::vector<std::string> errors;
  std::vector<std::string> statuses;
  void presentError(int, const std::string& message) override { errors.push_back(message); }
  void presentStatus(const char* text) override { statuses.push_back(text); }
};

class EmulationFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    settings = builtInDefaults();
    setErrorPresenter(&captured);
  }
  void TearDown() override {
    setErrorPresenter(nullptr);
    settings = builtInDefaults();
  }
  int load(const std::string& text) {
    writeWholeFile(dir.file("KESTRV.EMU"), text);
    return loadEmulations(dir.file("KESTRV.EMU"), list);
  }

  TempDir dir;
  CapturedErrors captured;
  EmulationList list;
};

TEST(EmulationLine, EachRuleGivesItsReason) {
  struct Case {
    const char* line;
    const char* reason;  // nullptr = valid
  };
  const Case cases[] = {
      {"HP7475 H A 0 0 0 10720 8168 250 596 10250 7796", nullptr},
      {"", "Interface code bad"},
      {"   \t ", "Interface code bad"},
      {"HP7475", "Interface code bad"},
      {"HP7475 HPGL A 0 0 0 10720 8168", "Interface code bad"},
      {"HP7475 h A 0 0 0 10720 8168", "Interface code bad"},
      {"HP7475 H A Y 0 0 10720 8168", "Rotation code bad"},
      {"HP7475 H A", "Rotation code bad"},
      {"HP7475 H", "Too few parameters"},
      {"HP7475 H A 0 0 0 10720", "Too few parameters"},
      {"HP7475 H A 0 0 0 10720 x", "Too few parameters"},
      {"HP7475 H A 2 0 0 10720 8168", "Rotation code bad"},
      {"HP7475 H A -1 0 0 10720 8168", "Rotation code bad"},
      {"HP7475 H A 0 100 100 100 100", "Identical range points"},
      {"HP7475 H A 0 100 100 100 200", nullptr},
      {"HP7475 H A 0 0 0 10720 8168 250 596 250 596", "Identical scaling points"},
      {"HP7475 H A 0 0 0 10720 8168 250 596 250 700", nullptr},
      {"HP7475 H A 0 0 0 10720 8168 0 0 0 0", nullptr},
      // A DM/PL line's scaling points are its range, so equal ones do not count.
      {"DMP-52 D E 0 0 0 43000 33000 7 7 7 7", nullptr},
      {"SP1 S A 1 0 0 10 10", nullptr},
      {"TAB\tH\tA\t0\t0\t0\t10\t10", nullptr},
      {"M234567890123456789 H A 0 0 0 10 10", nullptr},
      {"M2345678901234567890 H A 0 0 0 10 10", "Model name too long"},
      {"HP7475 H ABCD 0 0 0 10 10", nullptr},
      {"HP7475 H ABCDE 0 0 0 10 10", "Size code too long"},
      {"HP7475 Q ABCDE 0 0 0 10 10", "Interface code bad"},
  };
  for (const Case& c : cases) {
    PlotterDefinition d;
    const char* reason = readEmulationLine(c.line, d);
    if (c.reason == nullptr) {
      EXPECT_EQ(reason, nullptr) << "\"" << c.line << "\": " << reason;
    } else {
      ASSERT_NE(reason, nullptr) << "\"" << c.line << "\"";
      EXPECT_STREQ(reason, c.reason) << "\"" << c.line << "\"";
    }
  }
}

TEST(EmulationLine, FieldsLandInTheRecord) {
  PlotterDefinition d;
  ASSERT_EQ(readEmulationLine("DMP-52 D E 1 -5 6 43000 33000 1 2 3 4", d), nullptr);
  EXPECT_STREQ(d.model, "DMP-52");
  EXPECT_STREQ(d.interfaceLetter, "D");
  EXPECT_STREQ(d.paperSize, "E");
  EXPECT_EQ(int{d.rotation}, 1);
  EXPECT_EQ(int{d.lowX}, -5);
  EXPECT_EQ(int{d.lowY}, 6);
  EXPECT_EQ(int{d.highX}, 43000);
  EXPECT_EQ(int{d.highY}, 33000);
  // DM/PL: P1 and P2 are the range's corners, whatever the line gave.
  EXPECT_EQ(int{d.p1X}, -5);
  EXPECT_EQ(int{d.p1Y}, 6);
  EXPECT_EQ(int{d.p2X}, 43000);
  EXPECT_EQ(int{d.p2Y}, 33000);

  ASSERT_EQ(readEmulationLine("HP H A 0 0 0 10 10 100", d), nullptr);
  EXPECT_EQ(int{d.p1X}, 100);
  EXPECT_EQ(int{d.p1Y}, 0);
  EXPECT_EQ(int{d.p2X}, 0);
  // Numbers wrap to 32 bits; the rotation keeps its low 16 bits.
  ASSERT_EQ(readEmulationLine("HP H A 65537 0 0 4294967306 -4294967286", d), nullptr);
  EXPECT_EQ(int{d.rotation}, 1);
  EXPECT_EQ(int{d.highX}, 10);
  EXPECT_EQ(int{d.highY}, 10);
}

TEST_F(EmulationFileTest, BadLinesAreReportedWithLineNumbersThatCountComments) {
  const int count = load(
      "! two comments\n"
      "!\n"
      "HP7475 H A 0 0 0 10720\n"
      "GOOD H A 0 0 0 10 10\r\n"
      "\n"
      "HP7475 H A 2 0 0 10720 8168\n"
      "LAST S B 1 0 0 20 20");
  EXPECT_EQ(count, 2);
  ASSERT_EQ(list.definitions.size(), 2u);
  EXPECT_STREQ(list.definitions[0].model, "GOOD");
  EXPECT_STREQ(list.definitions[1].model, "LAST");
  // The first bad line has its box; the count of all of them follows in one more.
  EXPECT_EQ(captured.errors, (std::vector<std::string>{
                                 "Emulation file error: Too few parameters at line: 3",
                                 "Emulation file error: 3 bad lines, the first at line: 3",
                             }));
  // One bad line: its box alone.
  captured.errors.clear();
  EXPECT_EQ(load("GOOD H A 0 0 0 10 10\nHP7475 H A 2 0 0 10720 8168\n"), 1);
  EXPECT_EQ(captured.errors,
            (std::vector<std::string>{"Emulation file error: Rotation code bad at line: 2"}));
  // A file of nothing but damage (a hundred thousand lines): two boxes, not one a line.
  captured.errors.clear();
  std::string damaged;
  for (int i = 0; i < 100000; ++i) damaged += "x\n";
  EXPECT_EQ(load(damaged), 0);
  EXPECT_EQ(captured.errors, (std::vector<std::string>{
                                 "Emulation file error: Interface code bad at line: 1",
                                 "Emulation file error: 100000 bad lines, the first at line: 1",
                             }));
}

// Only a regular file is read: a FIFO would hold the selection up at the
// open, /dev/zero would give lines for ever, a directory has none.
TEST_F(EmulationFileTest, OnlyARegularFileIsRead) {
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
  struct Case {
    const char* name;
    const char* why;
  } cases[] = {
      {"fifo", " \u2014 not a regular file"},
      {"zero", " \u2014 not a regular file"},
      {"folder", " \u2014 Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    captured.errors.clear();
    EXPECT_EQ(loadEmulations(dir.file(c.name), list), 0);
    ASSERT_EQ(captured.errors.size(), 1u);
    const std::string& shown = captured.errors[0];
    EXPECT_EQ(shown.rfind("Can't find emulation file: ", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - std::strlen(c.why)), c.why) << shown;
    EXPECT_LE(shown.size(), 76u + 2) << shown;  // the dash is three bytes, one column
  }
}

TEST_F(EmulationFileTest, CommentsOnlyOrNoFile) {
  EXPECT_EQ(load("! nothing\n!but comments\n"), 0);
  EXPECT_TRUE(captured.errors.empty());

  EXPECT_EQ(loadEmulations(dir.file("missing/KESTRV.EMU"), list), 0);
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].rfind("Can't find emulation file: ", 0), 0u) << captured.errors[0];
  EXPECT_NE(captured.errors[0].find("KESTRV.EMU"), std::string::npos) << captured.errors[0];
}

TEST_F(EmulationFileTest, LongLinesAreReadInPiecesOf119) {
  // A valid line padded to exactly 119 characters is one line.
  std::string exact = "EXACT H A 0 0 0 10 10";
  exact.resize(kEmulationPieceLength, ' ');
  // A longer comment: its rest is read as the next line, which is no comment.
  const std::string longComment = "!" + std::string(kEmulationPieceLength - 1, 'c') + "TAIL H A 0 0 0 10 10";
  std::string tooLong = "CUT H A 0 0 0 10 10";
  tooLong.resize(kEmulationPieceLength, ' ');
  tooLong += "X";  // the 120th character starts a line of its own
  EXPECT_EQ(load(exact + "\n" + exact + "\r\n" + longComment + "\n" + tooLong + "\nAFTER H A 0 0 0 1 1\n"),
            5);
  ASSERT_EQ(list.definitions.size(), 5u);
  EXPECT_STREQ(list.definitions[2].model, "TAIL");
  EXPECT_STREQ(list.definitions[3].model, "CUT");
  EXPECT_STREQ(list.definitions[4].model, "AFTER");
  EXPECT_EQ(captured.errors,
            (std::vector<std::string>{"Emulation file error: Interface code bad at line: 6"}));
}

TEST_F(EmulationFileTest, TheBarStartsOnTheLastDefinitionThatMatchesTheSelectedOne) {
  const std::string selected = "HP7475 H A 0 0 0 10720 8168 250 596 10250 7796\n";
  load("OTHER H A 0 0 0 10 10\n" + selected + "OTHER H B 0 0 0 10 10\n" +
       // Only model, size, interface and rotation count.
       "HP7475 H A 0 0 0 99 99\n" + "HP7475 H A 1 0 0 99 99\n");
  EXPECT_EQ(list.current, 3);
  load("OTHER H A 0 0 0 10 10\nHP7475 S A 0 0 0 10 10\n");
  EXPECT_EQ(list.current, 0);
}

TEST_F(EmulationFileTest, AppendAddsALineThatLoadsBack) {
  PlotterDefinition d{};
  ASSERT_EQ(readEmulationLine("NEWONE H B 1 -10 -20 300 400", d), nullptr);
  const std::string path = dir.file("KESTRV.EMU");

  // The last line has no line end: the new line must not run into it.
  writeWholeFile(path, "! mine\nOLD H A 0 0 0 10 10", 0640);
  ASSERT_TRUE(appendEmulation(path, d));
  EXPECT_EQ(readWholeFile(path), "! mine\nOLD H A 0 0 0 10 10\nNEWONE H B 1 -10 -20 300 400 0 0 0 0\n");
  EXPECT_EQ(captured.statuses, (std::vector<std::string>{"Saving new plotter... ", ""}));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(test::filesIn(dir.path), (std::vector<std::string>{"KESTRV.EMU"}));

  ASSERT_EQ(loadEmulations(path, list), 2);
  EXPECT_EQ(std::memcmp(&list.definitions[1], &d, sizeof d), 0);

  // No file yet: it is made.
  const std::string fresh = dir.file("fresh.emu");
  ASSERT_TRUE(appendEmulation(fresh, d));
  EXPECT_EQ(readWholeFile(fresh), "NEWONE H B 1 -10 -20 300 400 0 0 0 0\n");
  EXPECT_TRUE(captured.errors.empty());
}

TEST_F(EmulationFileTest, AppendThatCannotWriteSaysSoAndChangesNothing) {
  PlotterDefinition d{};
  ASSERT_EQ(readEmulationLine("NEWONE H B 1 0 0 300 400", d), nullptr);
  EXPECT_FALSE(appendEmulation(dir.file("no-such-directory/KESTRV.EMU"), d));
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].rfind("Can't update emulation file.  Plotter not saved. ", 0), 0u)
      << captured.errors[0];
  // A directory by the file's name cannot be read as the file, nor a FIFO.
  ASSERT_EQ(mkdir(dir.file("taken.emu").c_str(), 0755), 0);
  EXPECT_FALSE(appendEmulation(dir.file("taken.emu"), d));
  ASSERT_EQ(mkfifo(dir.file("fifo.emu").c_str(), 0644), 0);
  EXPECT_FALSE(appendEmulation(dir.file("fifo.emu"), d));
  EXPECT_EQ(captured.errors.size(), 3u);
  // However deep the path, the message with it fits the box's line.
  const std::string deep = dir.file(std::string(60, 'd') + "/" + std::string(60, 'e') + "/KESTRV.EMU");
  EXPECT_FALSE(appendEmulation(deep, d));
  ASSERT_EQ(captured.errors.size(), 4u);
  EXPECT_LE(captured.errors[3].size(), 76u) << captured.errors[3];
  EXPECT_NE(captured.errors[3].find("KESTRV.EMU"), std::string::npos) << captured.errors[3];
}

// An installed program's file that its user cannot write: a new plotter goes
// into a copy in the user's own directory, with every line of the program's,
// and that copy is the emulation file from then on. The user needs no root.
TEST_F(EmulationFileTest, ANewPlotterOfAnInstalledProgramGoesToTheUsersCopy) {
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = before != nullptr ? before : "";
  setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  ASSERT_EQ(mkdir(dir.file("installed").c_str(), 0755), 0);
  const std::string installed = dir.file("installed/KESTRV.EMU");
  writeWholeFile(installed, "! shipped\nOLD H A 0 0 0 10 10\n", 0444);
  ASSERT_EQ(chmod(dir.file("installed").c_str(), 0555), 0);
  setEmulationFilePath(installed);

  const std::string target = emulationFileForAdding();
  const std::string copy = dir.file("config/kestrova/KESTRV.EMU");
  EXPECT_EQ(target, copy);
  PlotterDefinition d{};
  ASSERT_EQ(readEmulationLine("NEWONE H B 1 0 0 300 400", d), nullptr);
  ASSERT_TRUE(appendEmulation(target, d));
  EXPECT_EQ(readWholeFile(copy), "! shipped\nOLD H A 0 0 0 10 10\nNEWONE H B 1 0 0 300 400 0 0 0 0\n");
  EXPECT_EQ(readWholeFile(installed), "! shipped\nOLD H A 0 0 0 10 10\n");
  // Without a test's path, the user's copy is the one read; a writable file
  // of the program's own takes the line itself.
  setEmulationFilePath("");
  EXPECT_EQ(emulationFilePath(), copy);
  EXPECT_EQ(emulationFileForAdding(), copy);
  const std::string writable = dir.file("KESTRV.EMU");
  writeWholeFile(writable, "OLD H A 0 0 0 10 10\n", 0644);
  setEmulationFilePath(writable);
  EXPECT_EQ(emulationFileForAdding(), writable);

  setEmulationFilePath("");
  chmod(dir.file("installed").c_str(), 0755);
  if (before != nullptr) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

// A KESTRV.EMU that is a link: the file it leads to takes the new line, and
// the link stays a link.
TEST_F(EmulationFileTest, AppendThroughALinkUpdatesTheFileItLeadsTo) {
  PlotterDefinition d{};
  ASSERT_EQ(readEmulationLine("NEWONE H B 1 0 0 300 400", d), nullptr);
  ASSERT_EQ(mkdir(dir.file("shared").c_str(), 0755), 0);
  writeWholeFile(dir.file("shared/plotters.emu"), "OLD H A 0 0 0 10 10\n", 0644);
  ASSERT_EQ(symlink("shared/plotters.emu", dir.file("KESTRV.EMU").c_str()), 0);
  ASSERT_TRUE(appendEmulation(dir.file("KESTRV.EMU"), d));
  struct stat st;
  ASSERT_EQ(lstat(dir.file("KESTRV.EMU").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readWholeFile(dir.file("shared/plotters.emu")),
            "OLD H A 0 0 0 10 10\nNEWONE H B 1 0 0 300 400 0 0 0 0\n");
  EXPECT_EQ(test::filesIn(dir.file("shared")), (std::vector<std::string>{"plotters.emu"}));
}

TEST_F(EmulationFileTest, TheShippedFileLoadsCleanlyWithTheBuiltInPlotterFirst) {
  const std::string shipped = std::string(KESTROVA_SOURCE_DIR) + "/data/KESTRV.EMU";
  const int count = loadEmulations(shipped, list);
  EXPECT_TRUE(captured.errors.empty()) << captured.errors[0];
  ASSERT_GT(count, 20);
  const PlotterDefinition builtIn = builtInDefaults().plotter;
  EXPECT_EQ(std::memcmp(&list.definitions[0], &builtIn, sizeof builtIn), 0);
  EXPECT_EQ(list.current, 0);

  std::set<std::string> models;
  int dmpl = 0;
  for (const PlotterDefinition& d : list.definitions) {
    SCOPED_TRACE(d.model);
    models.insert(d.model);
    EXPECT_LT(int{d.lowX}, int{d.highX});
    EXPECT_LT(int{d.lowY}, int{d.highY});
    if (d.interfaceLetter[0] == 'D') ++dmpl;
    if (d.interfaceLetter[0] == 'H' && (d.p1X || d.p1Y || d.p2X || d.p2Y)) {
      // The default scaling points lie within the range.
      EXPECT_TRUE(d.p1X >= d.lowX && d.p2X <= d.highX && d.p1Y >= d.lowY && d.p2Y <= d.highY);
    }
  }
  EXPECT_GE(dmpl, 4);
  for (const char* model : {"HP7470A", "HP7475A", "HP7440A", "HP7550A", "HP7585B", "HP7586B",
                            "DraftPro", "DesignJet750C", "DMP-29", "DMP-52", "DXY-1300",
                            "DPX-2000", "Graphtec-MP3300"})
    EXPECT_TRUE(models.count(model)) << model;

  // Each group of definitions has a comment above it.
  const std::string text = readWholeFile(shipped);
  EXPECT_NE(text.find("!\n! HP 7475A"), std::string::npos);
  size_t at = 0;
  std::string previous;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (!line.empty() && line[0] != '!') {
      EXPECT_FALSE(previous.empty()) << "a definition after a blank line: " << line;
    }
    previous = line;
    at = end == std::string::npos ? text.size() : end + 1;
  }
}

}  // namespace
}  // namespace kestrova
