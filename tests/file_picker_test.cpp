#include "ui/file_picker.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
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

using test::screenRows;

std::string currentDir() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

void touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fclose(f);
}

// F1 in a script runs the hook while the list is open.
std::vector<std::string> picture;
std::vector<int> titleAttrs;
std::string removeOnHelp;
void onHelp() {
  picture = screenRows();
  titleAttrs.clear();
  for (int c = 0; c < kScreenColumns; ++c) titleAttrs.push_back(screenAttribute(3, c));
  if (!removeOnHelp.empty()) rmdir(removeOnHelp.c_str());
}

const char* const kLongName = "a_really_long_plot_file_name_for_testing.plt";

class FilePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    setHelpHook(onHelp);
    removeOnHelp.clear();
    char tmpl[] = "/tmp/kestrova_picker_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(realpath(tmpl, real), nullptr);
    root = std::string(real) + "/";
    for (const char* f :
         {"b.PLT", "a.plt", "C.Plt", "notes.txt", "Zeta.PLT", ".hidden.plt", kLongName})
      touch(root + f);
    mkdir((root + "sub").c_str(), 0755);
    mkdir((root + "Alpha").c_str(), 0755);
    touch(root + "sub/inner.plt");
    touch(root + "sub/other.txt");
    startDir = currentDir();
    where = PickWindow{3, 10, 20, 69, Frame::kSingle, 5, 3, 0x70};
  }
  void TearDown() override {
    setHelpHook(nullptr);
    clearScript();
    EXPECT_EQ(currentDir(), startDir) << "the picker changed the current directory";
    std::string cmd = "rm -rf '" + root + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  std::string root, startDir;
  PickWindow where;
};

TEST_F(FilePickerTest, ListsDirectoriesAndMatchingFilesInByteOrder) {
  std::vector<std::string> entries;
  ASSERT_TRUE(listPickFileEntries(root, "*.PLT", entries));
  const std::vector<std::string> expected = {"../",   "./",      "Alpha/", "C.Plt", "Zeta.PLT",
                                             "a.plt", kLongName, "b.PLT",  "sub/"};
  EXPECT_EQ(entries, expected);

  ASSERT_TRUE(listPickFileEntries(root + "sub/", "*.txt", entries));
  EXPECT_EQ(entries, (std::vector<std::string>{"../", "./", "other.txt"}));
  EXPECT_FALSE(listPickFileEntries(root + "missing/", "*.PLT", entries));
}

// Regression: a directory of more than 500 entries showed the first 500 the
// directory gave, an arbitrary subset, so some existing files could not be
// picked. The list is sorted first, then cut, and the frame says so.
TEST_F(FilePickerTest, OverFiveHundredEntriesAreSortedThenCut) {
  const std::string big = root + "big/";
  mkdir(big.c_str(), 0755);
  for (int i = 0; i < 20; ++i) mkdir((big + "d" + std::to_string(i)).c_str(), 0755);
  std::vector<std::string> files;
  for (int i = 599; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.plt", i);
    touch(big + name);
    files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> entries;
  ASSERT_TRUE(listPickFileEntries(big, "*.PLT", entries));
  ASSERT_EQ(entries.size(), kMaxPickFileEntries);
  // Every directory ("." and ".." included), then the first files by name.
  int directories = 0;
  for (const std::string& e : entries) directories += e.back() == '/';
  EXPECT_EQ(directories, 22);
  const std::vector<std::string> expectedFiles(files.begin(), files.begin() + 478);
  EXPECT_EQ(std::vector<std::string>(entries.begin() + 22, entries.end()), expectedFiles);

  // The last file of the list can be picked, and the frame tells of the cut.
  scriptKeys({kKeyF1, kKeyEnd, kKeyEnter});
  EXPECT_EQ(pickFile(where, true, big + "*.PLT"), big + "f477.plt");
  const std::string bottom = picture[static_cast<std::size_t>(where.bottom)];
  EXPECT_NE(bottom.find(" first 500 of 622 "), std::string::npos) << bottom;
}

TEST_F(FilePickerTest, ChoosesFilesAndBrowsesDirectories) {
  struct Case {
    const char* name;
    std::string pattern;
    std::vector<int> keys;
    std::string result;  // relative to root; "" = nothing
    int status;
  };
  const Case cases[] = {
      {"a file by its letter", root + "*.PLT", {'b', kKeyEnter}, "b.PLT", kPickFileChosen},
      {"letters skip the directory",
       root + "*.PLT",
       {'a', 'a', kKeyEnter},
       "a.plt",
       kPickFileChosen},
      {"the long name", root + "*.PLT", {'a', 'a', 'a', kKeyEnter}, kLongName, kPickFileChosen},
      {"into a subdirectory",
       root + "*.PLT",
       {'s', kKeyEnter, 'i', kKeyEnter},
       "sub/inner.plt",
       kPickFileChosen},
      {"up again with ..",
       root + "sub/*.plt",
       {kKeyHome, kKeyEnter, 'z', kKeyEnter},
       "Zeta.PLT",
       kPickFileChosen},
      {". lists the same directory",
       root + "*.plt",
       {kKeyDown, kKeyEnter, 'c', kKeyEnter},
       "C.Plt",
       kPickFileChosen},
      {"backslashes separate",
       root + "sub\\*.PLT",
       {'i', kKeyEnter},
       "sub/inner.plt",
       kPickFileChosen},
      {"a directory path with dots",
       root + "sub/../Alpha/../*.plt",
       {'b', kKeyEnter},
       "b.PLT",
       kPickFileChosen},
      {"no file pattern lists every file",
       root + "sub/",
       {'o', kKeyEnter},
       "sub/other.txt",
       kPickFileChosen},
      {"esc", root + "*.PLT", {'s', kKeyEnter, kKeyEsc}, "", kPickFileEscape},
      {"right button", root + "*.PLT", {}, "", kPickFileEscape},
      {"a directory that does not exist",
       root + "missing/*.PLT",
       {kKeyEnter},
       "",
       kPickFileBadDirectory},
      {"a file named as the directory",
       root + "a.plt/*.PLT",
       {kKeyEnter},
       "",
       kPickFileBadDirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearScript();
    for (int k : c.keys) scriptKeys({k});
    if (c.keys.empty()) scriptClick(5, 30, MouseButton::kRight);
    int status = 99;
    const std::string got = pickFile(where, false, c.pattern, {}, &status);
    EXPECT_EQ(got, c.result.empty() ? "" : root + c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(currentDir(), startDir);
    if (c.status == kPickFileBadDirectory) {
      EXPECT_EQ(scriptLength(), c.keys.size());  // nothing was waited for
    }
  }
}

TEST_F(FilePickerTest, APatternWithoutDirectoryUsesTheCurrentOne) {
  ASSERT_EQ(chdir(root.c_str()), 0);
  scriptKeys({'b', kKeyEnter});
  int status = 0;
  const std::string got = pickFile(where, false, "*.plt", {}, &status);
  const bool back = chdir(startDir.c_str()) == 0;
  ASSERT_TRUE(back);
  EXPECT_EQ(got, root + "b.PLT");
  EXPECT_EQ(status, kPickFileChosen);
}

TEST_F(FilePickerTest, TitleNamesTheDirectoryAndThePattern) {
  int decorated = 0;
  scriptKeys({kKeyF1, kKeyEsc});
  pickFile(where, true, root + "*.PLT", [&](WindowId) { ++decorated; });
  EXPECT_EQ(decorated, 1);
  const std::string title = " " + root + "*.PLT ";
  ASSERT_LT(title.size(), 58u) << "temporary directory name too long for this test";
  const std::string top = picture[3].substr(10, 60);
  const size_t at = top.find(title);
  ASSERT_NE(at, std::string::npos) << top;
  EXPECT_EQ(at, (60 - title.size()) / 2);
  EXPECT_EQ(titleAttrs[10 + at], settings.boldTextColor);

  // In a narrow window the directory is shortened and the pattern stays whole.
  where = PickWindow{3, 10, 20, 35, Frame::kSingle, 5, 3, 0x70};
  scriptKeys({'s', kKeyEnter, kKeyF1, kKeyEsc});
  pickFile(where, true, root + "*.PLT");
  const std::string narrow = picture[3].substr(11, 24);
  EXPECT_NE(narrow.find("/.../sub/*.PLT "), std::string::npos) << narrow;

  // Without the flag the top frame is plain.
  scriptKeys({kKeyF1, kKeyEsc});
  pickFile(where, false, root + "*.PLT");
  EXPECT_EQ(picture[3].find("PLT"), std::string::npos);
}

TEST_F(FilePickerTest, LongNamesAreCutToFit) {
  where = PickWindow{3, 10, 20, 31, Frame::kSingle, 5, 3, 0x70};  // 20 columns inside
  scriptKeys({kKeyF1, kKeyEsc});
  pickFile(where, false, root + "*.plt");
  bool seen = false;
  for (const std::string& row : picture)
    seen |= row.find("a_really_l~sting.plt") != std::string::npos;
  EXPECT_TRUE(seen);
}

TEST_F(FilePickerTest, ADirectoryThatVanishesLeavesTheUserWhereTheyWere) {
  removeOnHelp = root + "Alpha";
  // Alpha/ is chosen after it has gone: a bell, the same listing, then a file.
  scriptKeys({'a', kKeyF1, kKeyEnter, 'b', kKeyEnter});
  int status = 0;
  EXPECT_EQ(pickFile(where, false, root + "*.PLT", {}, &status), root + "b.PLT");
  EXPECT_EQ(status, kPickFileChosen);
  EXPECT_EQ(bellCount(), 1);
}

// The plot files people have: a directory of Inkscape, pstoedit, gnuplot and
// hp2xx output and no *.PLT opens on "All plot files" (every extension they
// write, in any case, and the Plot File Extension); Tab goes to the other
// view and back; a directory with a *.PLT opens on it.
TEST_F(FilePickerTest, AllPlotFilesViewForThePlotFilesPeopleHave) {
  const std::string mixed = root + "mixed/";
  mkdir(mixed.c_str(), 0755);
  for (const char* f : {"tiger.hpgl", "b.HP", "c.hpg", "d.hp2", "e.pcl", "f.prn", "g.dmp",
                        "h.dmpl", "i.SPGL", "notes.txt", "image.png", "j.XYZ"})
    touch(mixed + f);
  std::vector<std::string> all;
  ASSERT_TRUE(listPickFileEntries(mixed, allPlotFilesPattern(".XYZ"), all));
  EXPECT_EQ(all, (std::vector<std::string>{"../", "./", "b.HP", "c.hpg", "d.hp2", "e.pcl",
                                           "f.prn", "g.dmp", "h.dmpl", "i.SPGL", "j.XYZ",
                                           "tiger.hpgl"}));

  struct Case {
    const char* name;
    std::string directory;
    const char* extension;
    std::vector<int> keys;
    const char* title;   // on the top frame while the first F1 runs
    const char* tabNote; // on the bottom frame then
    std::string result;
  } cases[] = {
      {"no *.PLT: all plot files first", mixed, ".PLT", {kKeyF1, 't', kKeyEnter},
       "/mixed/ [All plot files] ", " Tab: *.PLT ", mixed + "tiger.hpgl"},
      {"Tab to *.PLT, which lists directories only", mixed, ".PLT",
       {kKeyTab, kKeyF1, kKeyEnd, kKeyEnter}, "/mixed/*.PLT ", " Tab: All plot files ", ""},
      {"a *.PLT: that view first", root, ".PLT", {kKeyF1, 'b', kKeyEnter}, "*.PLT ",
       " Tab: All plot files ", root + "b.PLT"},
      {"and Tab, then back", root, ".PLT", {kKeyTab, kKeyTab, kKeyF1, 'C', kKeyEnter}, "*.PLT ",
       " Tab: All plot files ", root + "C.Plt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearScript();
    for (int key : c.keys) scriptKeys({key});
    picture.clear();
    int status = 0;
    const std::string chosen = pickPlotFile(where, c.directory, c.extension, {}, &status);
    if (!c.result.empty()) {
      EXPECT_EQ(chosen, c.result);
      EXPECT_EQ(status, kPickFileChosen);
    }
    ASSERT_FALSE(picture.empty());
    EXPECT_NE(picture[static_cast<std::size_t>(where.top)].find(c.title), std::string::npos)
        << picture[static_cast<std::size_t>(where.top)];
    EXPECT_NE(picture[static_cast<std::size_t>(where.bottom)].find(c.tabNote), std::string::npos)
        << picture[static_cast<std::size_t>(where.bottom)];
  }
}

}  // namespace
}  // namespace kestrova
