#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system/directory_search.h"
#include "test_support.h"

namespace kestrova {
namespace {

TEST(DirectorySearch, MatchesPatterns) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"PART7.PLT", "*.PLT", true},
      {"part7.plt", "*.PLT", true},
      {"Part7.Plt", "*.plt", true},
      {"part7.plx", "*.PLT", false},
      {"part7.plt.bak", "*.PLT", false},
      {"a.b.plt", "*.PLT", true},
      {"plt", "*.PLT", false},
      {".PLT", "*.PLT", true},
      {"noext", "*.*", true},
      {"a.b", "*.*", true},
      {"noext", "*", true},
      {"noext", "NOEXT.*", true},
      {"noext.x", "noext.*", true},
      {"other", "NOEXT.*", false},
      {"A1.PLT", "A?.PLT", true},
      {"A12.PLT", "A?.PLT", false},
      {"", "*", true},
      {"", "?", false},
      {"abc", "", false},
      {"", "", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

class DirectoryListing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path + "/";
  }
  void file(const char* name) {
    int fd = open((dir_ + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  void subdirectory(const char* name) { ASSERT_EQ(mkdir((dir_ + name).c_str(), 0755), 0) << name; }
  void link(const char* target, const char* name) {
    ASSERT_EQ(symlink(target, (dir_ + name).c_str()), 0) << name;
  }

  // "name/" for directories, sorted, so the test does not depend on directory order.
  static std::vector<std::string> shown(const std::vector<DirectoryEntry>& entries) {
    std::vector<std::string> names;
    for (const DirectoryEntry& e : entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir tmp_{"kestrova-dir"};
  std::string dir_;
};

TEST_F(DirectoryListing, ListsDirectoriesAndMatchingFilesOnly) {
  file("PART1.PLT");
  file("part2.plt");
  file("Part3.Plt");
  file("notes.txt");
  file(".hidden.plt");
  subdirectory("sub");
  subdirectory("sub.plt");
  subdirectory(".git");
  link("PART1.PLT", "linked.plt");
  link("sub", "linkdir");
  link("missing", "broken.plt");
  ASSERT_EQ(mkfifo((dir_ + "pipe.plt").c_str(), 0644), 0);

  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(listDirectory(dir_, "*.PLT", 500, entries));
  const std::vector<std::string> expected = {"../",       "./",       "PART1.PLT",
                                             "Part3.Plt", "linkdir/", "linked.plt",
                                             "part2.plt", "sub.plt/", "sub/"};
  EXPECT_EQ(shown(entries), expected);
  // Directories come first.
  auto firstFile =
      std::find_if(entries.begin(), entries.end(), [](auto& e) { return !e.isDirectory; });
  EXPECT_TRUE(std::all_of(firstFile, entries.end(), [](auto& e) { return !e.isDirectory; }));
}

TEST_F(DirectoryListing, LimitKeepsDirectoriesFirstAndTheStartOfTheOrder) {
  for (const char* f : {"d.plt", "b.plt", "c.plt", "a.plt"}) file(f);
  subdirectory("x");
  std::vector<DirectoryEntry> entries;
  size_t cut = 99;
  ASSERT_TRUE(listDirectory(dir_, "*.plt", 4, entries, &cut));
  EXPECT_EQ(shown(entries), (std::vector<std::string>{"../", "./", "a.plt", "x/"}));
  EXPECT_EQ(cut, 3u);
  ASSERT_TRUE(listDirectory(dir_, "*.plt", 2, entries, &cut));
  EXPECT_EQ(shown(entries), (std::vector<std::string>{"../", "./"}));
  EXPECT_EQ(cut, 5u);
  ASSERT_TRUE(listDirectory(dir_, "*.plt", 500, entries, &cut));
  EXPECT_EQ(cut, 0u);
}

TEST_F(DirectoryListing, FindsFilesOneByOneAndReportsAMissingDirectory) {
  file("one.plt");
  file("two.PLT");
  subdirectory("sub");
  DirectorySearch search;
  std::vector<std::string> found;
  for (int s = findFirst(search, dir_, "*.*", kSearchFiles); s == kSearchFound;
       s = findNext(search)) {
    EXPECT_FALSE(search.entry.isDirectory);
    found.push_back(search.entry.name);
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"one.plt", "two.PLT"}));
  EXPECT_EQ(findNext(search), kSearchEnd);

  EXPECT_EQ(findFirst(search, dir_ + "absent/", "*.*", kSearchFiles), kSearchNoDirectory);
  EXPECT_EQ(findFirst(search, dir_ + "one.plt/", "*.*", kSearchFiles), kSearchNoDirectory);
  std::vector<DirectoryEntry> entries;
  EXPECT_FALSE(listDirectory(dir_ + "absent", "*.*", 10, entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(DirectoryListing, BackslashInTheDirectoryCountsAsSeparator) {
  subdirectory("sub");
  file("sub/inner.plt");
  std::string typed = dir_ + "sub\\";
  DirectorySearch search;
  ASSERT_EQ(findFirst(search, typed, "*.PLT", kSearchFiles), kSearchFound);
  EXPECT_EQ(search.entry.name, "inner.plt");
}

}  // namespace
}  // namespace kestrova
