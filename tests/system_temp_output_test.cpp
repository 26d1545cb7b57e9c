#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/system/break_handler.h"
#include "platform/system/directory_search.h"
#include "platform/system/temp_output.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::readWholeFile;
using test::writeWholeFile;

// Runs `body` in a child and returns its wait status.
template <typename Body>
int inChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

// Every case runs twice: with unnamed files (where the file system has them)
// and with the named temporary file that stands in elsewhere.
class TempOutputTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path + "/";
    allowUnnamedTempOutput(GetParam());
  }
  void TearDown() override { allowUnnamedTempOutput(true); }
  // Every name in the test directory, hidden ones included.
  int entryCount() {
    DirectorySearch search;
    int n = 0;
    for (int s = findFirst(search, dir_, "*", kSearchFiles | kSearchDirectories); s == kSearchFound;
         s = findNext(search))
      ++n;
    return n;
  }
  test::TempDir tmp_{"kestrova-temp"};
  std::string dir_;
};

TEST_P(TempOutputTest, CommitReplacesTheTargetOnlyAtTheEnd) {
  std::string target = dir_ + "part7.dxf";
  writeWholeFile(target, "old drawing");
  TempOutput out;
  ASSERT_TRUE(openTempOutput(out, target, 0640));
  if (out.unnamed) {
    // Nothing of it is to be seen until it is complete.
    EXPECT_TRUE(out.path.empty());
    EXPECT_EQ(entryCount(), 3);  // ".", ".." and the target
  } else {
    EXPECT_FALSE(GetParam()) << "unnamed files do work on this file system";
    EXPECT_EQ(out.path.rfind(dir_ + ".KESTRV-", 0), 0u) << out.path;
    EXPECT_EQ(out.path.substr(out.path.size() - 4), ".T$$");
  }
  fputs("new drawing\r\n", out.stream);
  fflush(out.stream);
  EXPECT_EQ(readWholeFile(target), "old drawing");
  ASSERT_TRUE(commitTempOutput(out));
  EXPECT_EQ(readWholeFile(target), "new drawing\r\n");
  EXPECT_EQ(entryCount(), 3);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777 & ~0640, 0u);
  EXPECT_EQ(out.stream, nullptr);
  EXPECT_TRUE(out.path.empty());
}

TEST_P(TempOutputTest, TwoOutputsForOneTargetGetDifferentFiles) {
  TempOutput a, b;
  ASSERT_TRUE(openTempOutput(a, dir_ + "x.dxf"));
  ASSERT_TRUE(openTempOutput(b, dir_ + "x.dxf"));
  EXPECT_NE(fileno(a.stream), fileno(b.stream));
  if (!a.unnamed) {
    EXPECT_NE(a.path, b.path);
  }
  fputs("a", a.stream);
  fputs("b", b.stream);
  ASSERT_TRUE(commitTempOutput(a));
  ASSERT_TRUE(commitTempOutput(b));
  EXPECT_EQ(readWholeFile(dir_ + "x.dxf"), "b");
  EXPECT_EQ(entryCount(), 3);
}

// Killed outright, an unnamed output leaves nothing; a named one can't help it.
TEST_P(TempOutputTest, KillNineLeavesNoUnnamedFileBehind) {
  std::string target = dir_ + "part7.dxf";
  writeWholeFile(target, "old");
  bool unnamed = false;
  int status = inChild([&] {
    TempOutput out;
    if (!openTempOutput(out, target)) _exit(2);
    fputs("partial", out.stream);
    fflush(out.stream);
    raise(SIGKILL);
  });
  {
    TempOutput probe;
    ASSERT_TRUE(openTempOutput(probe, target));
    unnamed = probe.unnamed;
  }
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(readWholeFile(target), "old");
  if (unnamed) {
    EXPECT_EQ(entryCount(), 3);
  }
}

TEST_P(TempOutputTest, DiscardAndDestructorLeaveTheTargetAlone) {
  std::string target = dir_ + "part7.dxf";
  writeWholeFile(target, "old");
  {
    TempOutput out;
    ASSERT_TRUE(openTempOutput(out, target));
    fputs("half", out.stream);
    discardTempOutput(out);
    ASSERT_TRUE(openTempOutput(out, target));
    fputs("abandoned", out.stream);
  }
  EXPECT_EQ(readWholeFile(target), "old");
  EXPECT_EQ(entryCount(), 3);  // ".", ".." and the target: no temporary file left
}

TEST_P(TempOutputTest, FailuresLeaveNoTemporaryFile) {
  TempOutput out;
  EXPECT_FALSE(openTempOutput(out, dir_ + "absent/part7.dxf"));
  EXPECT_EQ(out.stream, nullptr);

  // A target that a file cannot replace: the commit fails and cleans up.
  ASSERT_EQ(mkdir((dir_ + "busy").c_str(), 0755), 0);
  writeWholeFile(dir_ + "busy/keep", "x");
  ASSERT_TRUE(openTempOutput(out, dir_ + "busy"));
  fputs("data", out.stream);
  EXPECT_FALSE(commitTempOutput(out));
  EXPECT_EQ(readWholeFile(dir_ + "busy/keep"), "x");
  EXPECT_EQ(entryCount(), 3);  // ".", ".." and "busy"
}


TEST_P(TempOutputTest, WriteErrorsAreReportedAndTheTargetKept) {
  std::string target = dir_ + "big.dxf";
  writeWholeFile(target, "old");
  int status = inChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    TempOutput out;
    if (!openTempOutput(out, target)) _exit(2);
    std::string block(4096, 'x');
    fwrite(block.data(), 1, block.size(), out.stream);
    _exit(commitTempOutput(out) ? 3 : 0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readWholeFile(target), "old");
  EXPECT_EQ(entryCount(), 3);
}

TEST_P(TempOutputTest, CtrlCRemovesTheTemporaryFile) {
  std::string target = dir_ + "part7.dxf";
  writeWholeFile(target, "old");
  int status = inChild([&] {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    installBreakHandler("banner");
    TempOutput out;
    if (!openTempOutput(out, target)) _exit(2);
    fputs("partial", out.stream);
    fflush(out.stream);
    raise(SIGINT);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(readWholeFile(target), "old");
  EXPECT_EQ(entryCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, TempOutputTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unnamed" : "Named";
                         });

}  // namespace
}  // namespace kestrova
