// The help compiler run as the build runs it: the exact bytes it writes for a
// small source, and the sources it must refuse, with their file:line messages.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

using kestrova::test::helpIndexRecord;
using kestrova::test::readWholeFile;
using kestrova::test::runShell;
using kestrova::test::shellQuote;
using kestrova::test::TempDir;
using kestrova::test::writeWholeFile;

const std::string kCompiler = std::string(KESTROVA_BIN_DIR) + "/tools/kestrova_helpc";

class HelpCompilerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path.empty()); }

  // Compiles `source`; returns the exit status and leaves the messages in output_.
  int compile(const std::string& source) {
    writeWholeFile(dir_.file("help.txt"), source);
    int status = -1;
    output_ = runShell(shellQuote(kCompiler) + " " + shellQuote(dir_.file("help.txt")) + " " +
                           shellQuote(dir_.file("KESTRV.HLP")) + " 2>&1",
                       &status);
    return status;
  }

  std::string helpFile() const { return readWholeFile(dir_.file("KESTRV.HLP")); }

  TempDir dir_{"kestrova_helpc"};
  std::string output_;
};

std::string repeatLines(const std::string& line, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += line + "\n";
  return s;
}

TEST_F(HelpCompilerTest, WritesIndexRecordsAndPagedTexts) {
  ASSERT_EQ(compile("# a comment\n"
                    "@category 109 Welcome\n"
                    "\n"
                    "Hello ^Start Kestrova^\n"
                    "\n"
                    "@page\n"
                    "  second page, caret ^^ kept\n"
                    "\\# not a comment\n"
                    "@category 300 Other\r\n"
                    "Back to ^welcome^.   \r\n"),
            0)
      << output_;
  // Marker line, two records and the closing one, then the texts in order.
  const int32_t first = 3 + 3 * 36;
  const std::string text1 =
      "Hello ^Start Kestrova^\n*P\n  second page, caret ^^ kept\n# not a comment\n*E\n";
  const std::string text2 = "Back to ^welcome^.\n*E\n";
  std::string expected = "*I\n" + helpIndexRecord(109, "Welcome", first) +
                         helpIndexRecord(300, "Other", first + static_cast<int32_t>(text1.size())) +
                         helpIndexRecord(0, "", -1) + text1 + text2;
  EXPECT_EQ(helpFile(), expected);
}

TEST_F(HelpCompilerTest, LinesMayUseAllSeventyEightColumnsAndTwentyRows) {
  std::string source = "@category 5 Full\n";
  source += repeatLines(std::string(78, 'x'), 20);
  // 78 columns shown... and 79 characters stored, the longest line the viewer reads whole.
  source += "@page\n" + std::string(77, 'z') + "^^\n";
  source += "@page\n^Full^ " + std::string(70, 'y') + "^^\n";
  EXPECT_EQ(compile(source), 0) << output_;
}

struct BadSource {
  const char* what;
  std::string source;
  int line;
  std::string message;
};

TEST_F(HelpCompilerTest, RefusesMalformedSourcesWithFileAndLine) {
  const BadSource cases[] = {
      {"text first", "stray text\n@category 1 A\nx\n", 1, "text before the first @category"},
      {"no number", "@category Main\nx\n", 1, "@category needs a number and a name"},
      {"number zero", "@category 0 Zero\nx\n", 1, "category number 0 is outside 1 to 32767"},
      {"number too big", "@category 40000 Big\nx\n", 1, "category number 40000 is outside"},
      {"no name", "@category 7\nx\n", 1, "category 7 has no name"},
      {"long name", "@category 7 " + std::string(30, 'n') + "\nx\n", 1,
       "category name \"" + std::string(30, 'n') + "\" is longer than 29 characters"},
      {"caret in name", "@category 7 A^B\nx\n", 1, "category name \"A^B\" contains a caret"},
      {"same number", "@category 7 A\nx\n@category 7 B\ny\n", 3,
       "category 7 is already defined at line 1"},
      {"same name", "@category 7 Main\nx\n@category 8 MAIN\ny\n", 3,
       "category name \"MAIN\" is already used at line 1"},
      {"unknown directive", "@category 7 A\n@pgae\nx\n", 2, "unknown directive @pgae"},
      {"page argument", "@category 7 A\nx\n@page 2\ny\n", 3, "@page takes nothing after it"},
      {"empty category", "@category 7 A\n\n@category 8 B\nx\n", 3,
       "page 1 of category 7 has no text"},
      {"empty page", "@category 7 A\nx\n@page\n\n", 4, "page 2 of category 7 has no text"},
      {"wide line", "@category 7 A\n" + std::string(79, 'w') + "\n", 2,
       "line is 79 columns wide; the help window shows 78"},
      {"long stored line", "@category 7 A\n^A^" + std::string(75, 'w') + "^^\n", 2,
       "line holds 80 characters; the help file allows 79"},
      {"long page", "@category 7 A\n" + repeatLines("r", 21), 22,
       "page is longer than the 20 rows"},
      {"open caret", "@category 7 A\nsee ^A\n", 2, "cross-reference is not closed"},
      {"unknown target", "@category 7 A\nsee ^Nowhere^\n", 2,
       "cross-reference to unknown category \"Nowhere\""},
      {"tab", "@category 7 A\na\tb\n", 2, "character 0x09 is not printable ASCII (use blanks"},
      {"non-ascii", "@category 7 A\ncaf\xC3\xA9\n", 2, "character 0xC3 is not printable"},
      {"page mark", "@category 7 A\n*page two\n", 2, "a text line may not begin with *P or *E"},
      {"end mark", "@category 7 A\n*e\n", 2, "a text line may not begin with *P or *E"},
      {"nothing", "# only a comment\n", 1, "no @category in the source"},
  };
  for (const BadSource& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(compile(c.source), 1) << output_;
    std::string where = dir_.path + "/help.txt:" + std::to_string(c.line) + ": ";
    EXPECT_NE(output_.find(where + c.message), std::string::npos)
        << "wanted " << where << c.message << "\ngot " << output_;
    EXPECT_EQ(access((dir_.path + "/KESTRV.HLP").c_str(), F_OK), -1) << "no output on error";
  }
}

TEST_F(HelpCompilerTest, ReportsEveryErrorAndKeepsTheOldFile) {
  ASSERT_EQ(compile("@category 7 A\nx\n"), 0);
  std::string good = helpFile();
  EXPECT_EQ(compile("@category 7 A\na\tb\n^open\n@category 7 B\ny\n"), 1);
  EXPECT_NE(output_.find("help.txt:2: "), std::string::npos) << output_;
  EXPECT_NE(output_.find("help.txt:3: "), std::string::npos) << output_;
  EXPECT_NE(output_.find("help.txt:4: "), std::string::npos) << output_;
  EXPECT_EQ(helpFile(), good);
}

TEST_F(HelpCompilerTest, MissingSourceIsAnError) {
  std::string cmd =
      "'" + kCompiler + "' '" + dir_.path + "/none.txt' '" + dir_.path + "/out' 2>/dev/null";
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
