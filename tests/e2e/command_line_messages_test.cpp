// The command line's messages for a user at a shell: the file named as it was
// typed, the way past a refusal, and the option at fault for a mistake.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

// Runs the built program through a shell once for each table row and checks its exit status, the
// start of its standard error and that the message is one line. The rows share one temporary
// directory that holds a real plot, an old.dxf with known bytes and a directory named out, so each
// refusal has something to refuse. After the last row old.dxf must still hold its first bytes.
TEST(CommandLineMessages, EachNamesWhatTheUserTypedOrCanDo) {
  TempDir dir;
  std::filesystem::copy_file(std::string(KESTROVA_SOURCE_DIR) + "/data/samples/house.plt",
                             dir.file("house.plt"));
  writeWholeFile(dir.file("old.dxf"), "0\nEOF\n");
  std::filesystem::create_directories(dir.file("out"));
  struct Case {
    const char* args;
    int status;
    const char* error;  // standard error after "kestrova: ", up to " (kestrova --help ...)"
  } cases[] = {
      {"-D nosuch.hpgl", 1, "Plot file not found: nosuch.hpgl"},
      {"-P nosuch.hpgl", 1, "Plot file not found: nosuch.hpgl"},
      {"nosuch.hpgl", 1, "Plot file not found: nosuch.hpgl"},
      {"-D nosuch", 1, "Plot file not found: nosuch.PLT"},
      {"-o old.dxf -D house", 1,
       "old.dxf already exists; not overwritten without a terminal to ask (--force replaces it)"},
      {"-o out -D house", 2, "-o out is a directory; -o names the output file"},
      {"--size 100x100 house", 2, "--size is the size of the --png image: give --png FILE with it"},
      {"--binary --ascii -D house", 2, "--binary and --ascii ask for two formats; give one"},
      {"--ascii -D house --binary", 2, "--binary and --ascii ask for two formats; give one"},
      {"-o x.dxf -P house", 2,
       "-o names the output of -D or --optimise; -P sends the plot and writes no file"},
      {"-o x.dxf house", 2,
       "-o names the output of -D or --optimise; the viewer and the menus write no file of it"},
      {"-o x.png --png y.png house", 2,
       "-o names the output of -D or --optimise; --png names its own file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Starts at a value no row expects, so a status that was never set cannot pass.
    int status = -1;
    // c.args stays unquoted so that the shell splits it into words. A run cut off by timeout gives
    // 124, which matches no row.
    runShell("cd " + shellQuote(dir.path) + " && timeout 20 " + shellQuote(KESTROVA_EXE) + " " +
                 c.args + " </dev/null >/dev/null 2>err.txt",
             &status);
    EXPECT_EQ(status, c.status);
    const std::string err = readWholeFile(dir.file("err.txt"));
    // rfind with position 0 matches only at the start, so the text after the expected part is free
    // to vary.
    EXPECT_EQ(err.rfind(std::string("kestrova: ") + c.error, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    // x.dxf is the name the refused -o rows give; a refusal must come before the file is created.
    EXPECT_FALSE(test::fileExists(dir.file("x.dxf")));
  }
  EXPECT_EQ(readWholeFile(dir.file("old.dxf")), "0\nEOF\n");
}

}  // namespace
}  // namespace kestrova::e2e
