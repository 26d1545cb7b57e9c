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
    case RunMode::kPorts:
      return "ports";
    case RunMode::kInfo:
      return "info";
    case RunMode::kOptimise:
      return "optimise";
    case RunMode::kShowSettings:
      return "show settings";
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
      // Only the last two words count.
      {{"A", "-p", "PLOT"}, RunMode::kSend, "PLOT", ""},
      {{"-P", "-D", "PLOT"}, RunMode::kTranslate, "PLOT", ""},
      // Options of the table stand anywhere and are not words.
      {{"--force", "-D", "PLOT"}, RunMode::kTranslate, "PLOT", ""},
      {{"-D", "PLOT", "-o", "out.dxf"}, RunMode::kTranslate, "PLOT", ""},
      {{"-q", "PLOT"}, RunMode::kDisplay, "PLOT", ""},
      // "--" makes what follows words, even what looks like an option.
      {{"-D", "--", "-odd.plt"}, RunMode::kTranslate, "-odd", ""},
      {{"--", "-D"}, RunMode::kDisplay, "-D", ""},
      // --help and --version wherever they stand, --help first.
      {{"--help"}, RunMode::kUsage, "", ""},
      {{"-h"}, RunMode::kUsage, "", ""},
      {{"--help", "extra"}, RunMode::kUsage, "", ""},
      {{"--foo", "--help"}, RunMode::kUsage, "", ""},
      {{"--version", "--help"}, RunMode::kUsage, "", ""},
      {{"--version"}, RunMode::kVersion, "", ""},
      {{"--ports", "part7"}, RunMode::kPorts, "", ""},
      {{"--show-settings", "--baud", "19200"}, RunMode::kShowSettings, "", ""},
      {{"-D", "--version"}, RunMode::kVersion, "", ""},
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
    EXPECT_EQ(line.error, "");
  }
}

TEST(CommandLine, UsageErrorsNameTheMistake) {
  struct Case {
    std::vector<const char*> args;
    const char* error;  // before " (kestrova --help lists the command line)"
  };
  const Case cases[] = {
      {{"-x", "PLOT"}, "unknown option \"-x\""},
      {{"-V"}, "unknown option \"-V\""},
      {{"--HELP"}, "unknown option \"--HELP\""},
      {{"-PX", "PLOT"}, "unknown option \"-PX\""},
      {{"-x", "-D", "PLOT"}, "unknown option \"-x\""},
      {{"-D"}, "-D needs a plot file after it"},
      {{"-D", "PLOT", "-P"}, "-P needs a plot file after it"},
      {{"A", "PLOT"}, "one plot file at a time: \"A\" before \"PLOT\""},
      {{"", "PLOT"}, "one plot file at a time: \"\" before \"PLOT\""},
      {{"-D", "PLOT", "-o"}, "-o needs FILE after it"},
      {{"--force=yes", "-D", "PLOT"}, "--force takes no value"},
      {{"--dialect", "gpgl", "-D", "PLOT"}, "--dialect takes hpgl, dmpl or spgl, not \"gpgl\""},
      // The first mistake is the one named.
      {{"--dialect=x", "--bogus", "PLOT"}, "--dialect takes hpgl, dmpl or spgl, not \"x\""},
      {{"--settle", "0"}, "--settle takes seconds from 0.1 to 3600, not \"0\""},
      {{"--settle=2s"}, "--settle takes seconds from 0.1 to 3600, not \"2s\""},
      {{"--settle", "nan"}, "--settle takes seconds from 0.1 to 3600, not \"nan\""},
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
    EXPECT_EQ(modeName(line.mode), std::string("no action"));
    EXPECT_EQ(line.error, std::string(c.error) + " (kestrova --help lists the command line)");
  }
}

TEST(CommandLine, OptionsForTheRun) {
  const char* argv[] = {"kestrova", "--dialect=DMPL", "-o", "x/out.dxf", "--binary",
                        "--force", "-q", "-D", "part7"};
  const CommandLine line = readCommandLine(9, argv);
  EXPECT_EQ(modeName(line.mode), std::string("translate"));
  EXPECT_EQ(line.options.outputPath, "x/out.dxf");
  EXPECT_EQ(line.options.binaryDxf, 1);
  EXPECT_TRUE(line.options.force);
  EXPECT_TRUE(line.options.quiet);
  EXPECT_EQ(line.options.dialectLetter, 'D');
  // --binary and --ascii together ask for two formats: refused.
  const char* both[] = {"kestrova", "--binary", "--ascii", "-D", "part7"};
  EXPECT_EQ(modeName(readCommandLine(5, both).mode), std::string("no action"));
  const CommandLine plain = readCommandLine(3, argv + 6);
  EXPECT_EQ(plain.options.binaryDxf, -1);
  EXPECT_EQ(plain.options.settleMilliseconds, -1);
  const char* settle[] = {"kestrova", "--settle", "2.5"};
  EXPECT_EQ(readCommandLine(3, settle).options.settleMilliseconds, 2500);
  EXPECT_EQ(plain.options.dialectLetter, 0);
}

TEST(CommandLine, BannerAndUsage) {
  EXPECT_EQ(std::string(bannerLine()).rfind("Kestrova " KESTROVA_VERSION, 0), 0u);
  const std::string usage = usageText();
  for (const char* name : {"-P PLOTFILE", "-D PLOTFILE", "-o, --output FILE", "--help, -h",
                           "--dialect NAME", "TERM"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(PlotInformation, CommandLineModes) {
  const struct {
    std::vector<const char*> args;
    RunMode mode;
  } cases[] = {
      {{"--info", "a.plt"}, RunMode::kInfo},
      {{"a.plt", "--info", "--json"}, RunMode::kInfo},
      {{"--info"}, RunMode::kNoAction},
      {{"--info", "-P", "a.plt"}, RunMode::kNoAction},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"kestrova"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(readCommandLine(static_cast<int>(argv.size()), argv.data()).mode, c.mode)
        << c.args[0];
  }
}

}  // namespace
}  // namespace kestrova
