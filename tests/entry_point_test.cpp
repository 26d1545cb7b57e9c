#include "shell/entry_point.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

const char* modeName(RunMode m) {
  switch (m) {
    case RunMode::kMainMenu:
      return "main menu";
    case RunMode::kDisplay:
      return "display";
    case RunMode::kSend:
      return "send";
    case RunMode::kTranslate:
      return "translate";
    case RunMode::kNoAction:
      return "no action";
    case RunMode::kUsage:
      return "usage";
    case RunMode::kVersion:
      return "version";
  }
  return "?";
}

TEST(CommandLine, ModesPlotsAndDirectories) {
  struct Case {
    std::vector<const char*> args;  // after the program's own path
    RunMode mode;
    const char* plot;
    const char* directory;
  };
  const Case cases[] = {
      {{}, RunMode::kMainMenu, "", ""},
      {{"PLOT"}, RunMode::kDisplay, "PLOT", ""},
      {{"plots/part7.plt"}, RunMode::kDisplay, "plots/part7", "plots/"},
      {{"/home/ann/Mixed.Case.Plt"}, RunMode::kDisplay, "/home/ann/Mixed.Case", "/home/ann/"},
      {{"part7."}, RunMode::kDisplay, "part7", ""},
      {{".hidden"}, RunMode::kDisplay, ".hidden", ""},
      {{"-P", "C:\\PLOTS\\PART7.XYZ"}, RunMode::kSend, "C:\\PLOTS\\PART7", "C:\\PLOTS\\"},
      {{"-p", "part7"}, RunMode::kSend, "part7", ""},
      {{"-D", "dir/sub/part7.dxf"}, RunMode::kTranslate, "dir/sub/part7", "dir/sub/"},
      {{"-d", "part7"}, RunMode::kTranslate, "part7", ""},
      // Only the last two arguments count.
      {{"A", "-p", "PLOT"}, RunMode::kSend, "PLOT", ""},
      {{"-P", "-D", "PLOT"}, RunMode::kTranslate, "PLOT", ""},
      {{"-D", "PLOT", "-P"}, RunMode::kNoAction, "-P", ""},
      {{"-x", "PLOT"}, RunMode::kNoAction, "PLOT", ""},
      {{"-PX", "PLOT"}, RunMode::kNoAction, "PLOT", ""},
      {{"", "PLOT"}, RunMode::kNoAction, "PLOT", ""},
      // --help and --version only as the one argument.
      {{"--help"}, RunMode::kUsage, "", ""},
      {{"--version"}, RunMode::kVersion, "", ""},
      {{"--help", "PLOT"}, RunMode::kNoAction, "PLOT", ""},
      {{"-D", "--version"}, RunMode::kTranslate, "--version", ""},
      {{"--HELP"}, RunMode::kDisplay, "--HELP", ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"kestrova"};
    std::string shown;
    for (const char* a : c.args) {
      argv.push_back(a);
      shown += std::string(" '") + a + "'";
    }
    SCOPED_TRACE("kestrova" + shown);
    const CommandLine line = readCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(modeName(line.mode), std::string(modeName(c.mode)));
    EXPECT_EQ(line.plot, c.plot);
    EXPECT_EQ(line.directory, c.directory);
    if (argv.size() >= 3) {
      EXPECT_EQ(line.option, argv[argv.size() - 2]);
    }
  }
}

TEST(CommandLine, BannerAndUsage) {
  EXPECT_EQ(std::string(bannerLine()).rfind("Kestrova " KESTROVA_VERSION, 0), 0u);
  const std::string usage = usageText();
  for (const char* name : {"-P PLOTFILE", "-D PLOTFILE", "KESTROVA_COM1", "KESTROVA_COM4",
                           "KESTROVA_LPT1", "KESTROVA_LPT2", "KESTROVA_GRAPHICS", "TERM"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace kestrova
