#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/system/plot_file_names.h"
#include "test_support.h"

namespace kestrova {
namespace {

class PlotFileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path + "/";
  }
  void file(const std::string& name) {
    int fd = open((dir_ + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  test::TempDir tmp_{"kestrova-names"};
  std::string dir_;
};

TEST_F(PlotFileNames, ExactCasingFirstThenAnyCasingOfTheExtension) {
  file("part7.plt");
  EXPECT_EQ(findPlotFile(dir_ + "part7", ".PLT"), dir_ + "part7.plt");
  file("part7.Plt");
  EXPECT_EQ(findPlotFile(dir_ + "part7", ".PLT"), dir_ + "part7.Plt");  // byte order: 'P' < 'p'
  file("part7.PLT");
  EXPECT_EQ(findPlotFile(dir_ + "part7", ".PLT"), dir_ + "part7.PLT");
  EXPECT_EQ(findPlotFile(dir_ + "part7", ".plt"), dir_ + "part7.plt");
}

TEST_F(PlotFileNames, NameKeepsItsCaseAndMissingFilesComeBackAsAsked) {
  file("part7.plt");
  file("part7x.plt");
  EXPECT_EQ(findPlotFile(dir_ + "PART7", ".PLT"), dir_ + "PART7.PLT");
  EXPECT_EQ(findPlotFile(dir_ + "part", ".PLT"), dir_ + "part.PLT");
  EXPECT_EQ(findPlotFile(dir_ + "absent/part7", ".PLT"), dir_ + "absent/part7.PLT");
  // A directory by the plot's name is not a plot file.
  ASSERT_EQ(mkdir((dir_ + "drawing.PLT").c_str(), 0755), 0);
  file("drawing.plt");
  EXPECT_EQ(findPlotFile(dir_ + "drawing", ".PLT"), dir_ + "drawing.plt");
}

// Regression: the any-case lookup skipped names that begin with a dot.
TEST_F(PlotFileNames, HiddenPlotsAreFoundInAnyCase) {
  file(".hidden.plt");
  EXPECT_EQ(findPlotFile(dir_ + ".hidden", ".PLT"), dir_ + ".hidden.plt");
}

TEST_F(PlotFileNames, BackslashDirectoryAndRelativePaths) {
  ASSERT_EQ(mkdir((dir_ + "sub").c_str(), 0755), 0);
  file("sub/house.plt");
  EXPECT_EQ(findPlotFile(dir_ + "sub\\house", ".PLT"), dir_ + "sub/house.plt");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_EQ(findPlotFile("sub/house", ".PLT"), "sub/house.plt");
  file("top.plt");
  EXPECT_EQ(findPlotFile("top", ".PLT"), "top.plt");
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(DerivedFileName, FollowsTheCaseOfThePlotExtension) {
  struct Case {
    const char* plot;
    const char* extension;
    const char* fallback;  // the Plot File Extension
    const char* derived;
  };
  const Case cases[] = {
      {"part7.plt", ".DXF", ".PLT", "part7.dxf"},
      {"PART7.PLT", ".DXF", ".PLT", "PART7.DXF"},
      {"part7.PLT", ".dxf", ".plt", "part7.DXF"},
      // Mixed case (or no letters) takes the Plot File Extension's case as a whole.
      {"/plots/Part7.Plt", ".DXF", ".PLT", "/plots/Part7.DXF"},
      {"/plots/Part7.Plt", ".DXF", ".plt", "/plots/Part7.dxf"},
      {"part7.001", ".DXF", ".plt", "part7.dxf"},
      {"part7.001", ".DXF", ".PLT", "part7.DXF"},
      {"part7.Plt", ".DXF", ".Plt", "part7.DXF"},
      {"part7.hp2", ".LOG", ".PLT", "part7.log"},
      {"part7", ".DXF", ".PLT", "part7.DXF"},
      {"my.dir/part7", ".DXF", ".PLT", "my.dir/part7.DXF"},
      {"a.b.plt", ".DXF", ".PLT", "a.b.dxf"},
      {"part7.plt", ".$$$", ".PLT", "part7.$$$"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(derivedFileName(c.plot, c.extension, c.fallback), c.derived)
        << c.plot << " with " << c.fallback;
}

}  // namespace
}  // namespace kestrova
