// The whole program without a terminal: standard input and output are not
// terminals, so nothing is drawn, errors go to standard error, nothing waits,
// and the exit status tells a script whether the action was done.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs kestrova with `args` (quoted for sh) in `dir`, input from /dev/null
// and output into a pipe; a run that waited would be cut off by timeout.
ProgramRun runWithoutTerminal(const TempDir& dir, const std::string& args) {
  ProgramRun r;
  const std::string err = dir.file("stderr.txt");
  r.out = runShell("cd " + shellQuote(dir.path) + " && timeout 20 " + shellQuote(KESTROVA_EXE) +
                       " " + args + " </dev/null 2>" + shellQuote(err),
                   &r.status);
  r.err = readWholeFile(err);
  return r;
}

const std::string kBanner = "Kestrova " KESTROVA_VERSION;

TEST(CommandLineRun, HelpAndVersion) {
  TempDir dir;
  ProgramRun help = runWithoutTerminal(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kestrova", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("TERM"), std::string::npos);
  EXPECT_EQ(help.err, "");
  // -h is --help, and --help with more words is still --help.
  EXPECT_EQ(runWithoutTerminal(dir, "-h").out, help.out);
  EXPECT_EQ(runWithoutTerminal(dir, "--help extra").out, help.out);

  ProgramRun version = runWithoutTerminal(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind(kBanner, 0), 0u) << version.out;
  EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << "one line";
  EXPECT_EQ(version.err, "");
}

TEST(CommandLineRun, ExitStatusSaysWhetherTheActionWasDone) {
  struct Case {
    std::string args;
    int status;
    const char* error;  // the line on standard error; "" = none
  };
  const Case cases[] = {
      {"part7", 1, "kestrova: Plot file not found: part7.PLT\n"},
      {"-P part7.plt", 1, "kestrova: Plot file not found: part7.plt\n"},
      {"a -p part7", 1, "kestrova: Plot file not found: part7.PLT\n"},
      {"-d part7", 1, "kestrova: Plot file not found: part7.PLT\n"},
      // A plot that exists but cannot be read is not "not found".
      {"-D adir", 1, "kestrova: Can't read plot file: adir.PLT \u2014 Is a directory\n"},
      // A long name is held whole and shown shortened.
      {"-D " + std::string(90, 'p') + ".plt", 1, "shortened"},
  };
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("adir.PLT").c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE("kestrova " + c.args);
    const ProgramRun r = runWithoutTerminal(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    // Program end writes the banner line whatever happened.
    EXPECT_EQ(r.out, kBanner + " - plot file manager for pen plotters\n\n\n");
    if (std::string(c.error) == "shortened") {
      EXPECT_EQ(r.err.rfind("kestrova: Plot file not found: ...", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("ppp.plt\n"), std::string::npos) << r.err;
      EXPECT_LT(r.err.size(), 90u) << r.err;
    } else {
      EXPECT_EQ(r.err, c.error);
    }
  }
}

TEST(CommandLineRun, UsageErrorsSayOneLineAndStartNothing) {
  const char* const cases[][2] = {
      {"-x part7", "unknown option \"-x\""},
      {"--foo", "unknown option \"--foo\""},
      {"-V", "unknown option \"-V\""},
      {"-D", "-D needs a plot file after it"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("kestrova ") + c[0]);
    const ProgramRun r = runWithoutTerminal(dir, c[0]);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              std::string("kestrova: ") + c[1] + " (kestrova --help lists the command line)\n");
  }
  // Without a plot the program is its main menu, which is nothing but
  // screens: without a terminal it says so and starts nothing.
  for (const char* args : {"", "-q", "--force"}) {
    SCOPED_TRACE(std::string("kestrova ") + args);
    const ProgramRun r = runWithoutTerminal(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kestrova: the main menu needs a terminal\n");
  }
}

}  // namespace
}  // namespace kestrova::e2e
