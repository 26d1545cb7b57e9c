#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/system/file_info.h"
#include "platform/system/program_location.h"
#include "test_support.h"

namespace kestrova {
namespace {

class FileInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path + "/";
  }
  std::string file(const char* name, const std::string& text, mode_t mode = 0644) {
    std::string path = dir_ + name;
    test::writeWholeFile(path, text, mode);
    return path;
  }
  test::TempDir tmp_{"kestrova-info"};
  std::string dir_;
};

TEST_F(FileInfo, LengthsAndKinds) {
  std::string plot = file("a.plt", std::string(1234, 'x'));
  EXPECT_EQ(fileLength(plot), 1234);
  EXPECT_EQ(fileLength(file("empty.plt", "")), 0);
  EXPECT_EQ(fileLength(dir_ + "absent"), -1);
  int fd = open(plot.c_str(), O_RDONLY);
  EXPECT_EQ(fileLength(fd), 1234);
  close(fd);
  EXPECT_EQ(fileLength(-1), -1);

  EXPECT_TRUE(fileExists(plot) && isRegularFile(plot) && !isDirectory(plot));
  EXPECT_TRUE(fileExists(dir_) && isDirectory(dir_) && !isRegularFile(dir_));
  EXPECT_FALSE(fileExists(dir_ + "absent") || isDirectory(dir_ + "absent"));
}

TEST_F(FileInfo, WriteAccessTest) {
  EXPECT_TRUE(isWritableFile(file("rw.plt", "x")));
  // Read-only counts for root too, as the DOS attribute did.
  EXPECT_FALSE(isWritableFile(file("ro.plt", "x", 0444)));
  EXPECT_FALSE(isWritableFile(dir_));
  EXPECT_FALSE(isWritableFile(dir_ + "absent"));
  if (geteuid() != 0) {
    EXPECT_FALSE(isWritableFile(file("other.plt", "x", 0464)));
  }
}

TEST(SystemPath, BackslashesBecomeSlashes) {
  const struct {
    const char* typed;
    const char* system;
  } cases[] = {{"plots\\sub\\a.plt", "plots/sub/a.plt"},
               {"plots/a\\b", "plots/a/b"},
               {"a\\b", "a/b"},
               {"name", "name"},
               {"", ""},
               {"\\", "/"}};
  for (const auto& c : cases) EXPECT_EQ(systemPath(c.typed), c.system) << c.typed;
}

TEST(ProgramLocation, ProgramFileDirectoryAndCurrentDirectory) {
  const std::string& program = programFilePath();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program[0], '/');
  EXPECT_NE(program.find("kestrova_tests"), std::string::npos);
  EXPECT_TRUE(isRegularFile(program));

  std::string dir = programDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  char real[PATH_MAX], expected[PATH_MAX];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  ASSERT_NE(realpath(KESTROVA_BIN_DIR, expected), nullptr);
  EXPECT_STREQ(real, expected);
  EXPECT_EQ(dataFilePath("KESTRV.HLP"), dir + "KESTRV.HLP");

  std::string cwd = currentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.back(), '/');
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(currentDirectory(), "/");
  ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
}  // namespace kestrova
