// Settings per user: a program installed where its user cannot write saves
// "Save changes as defaults" into the user's own file, the next start reads
// it over the program's record, and a damaged file is named and ignored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

namespace fs = std::filesystem;

class UserSettingsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    config = dir.file("config");
    fs::create_directories(dir.file("plots"));
    // The installed program: neither it nor its directory can be written.
    exe = copyOfProgramIn(dir.file("bin"));
    ASSERT_EQ(chmod(exe.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.file("bin").c_str(), 0555), 0);
  }
  void TearDown() override { chmod(dir.file("bin").c_str(), 0755); }

  // The program without a terminal, with the test's configuration directory.
  std::string runWithoutTerminal(const std::string& args, int* status, std::string* err) {
    const std::string out =
        runShell("XDG_CONFIG_HOME=" + shellQuote(config) + " " + shellQuote(exe) + " " + args +
                     " </dev/null 2>" + shellQuote(dir.file("err")),
                 status);
    *err = readWholeFile(dir.file("err"));
    return out;
  }

  // Starts the program in tmux and waits until `shown` stands on the screen.
  void start(const std::string& shown = "K E S T R O V A") {
    session = std::make_unique<TmuxSession>(dir.path);
    const std::string script = dir.file("run.sh");
    writeWholeFile(script, "cd " + shellQuote(dir.file("plots")) + "\nXDG_CONFIG_HOME=" +
                               shellQuote(config) + " TERM=xterm-256color " + shellQuote(exe) +
                               "\necho \"EXIT=$?\"\nexec sleep 600\n");
    ASSERT_TRUE(session->start("sh " + shellQuote(script)));
    ASSERT_TRUE(session->waitFor(shown)) << session->pane();
  }

  void quit() {
    session->sendKeys("q");
    ASSERT_TRUE(session->waitFor("Really quit Kestrova?")) << session->pane();
    session->sendKeys("y");
    ASSERT_TRUE(session->waitFor("EXIT=0")) << session->pane();
  }

  TempDir dir;
  std::string config, exe;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(UserSettingsRun, AnInstalledProgramSavesToTheUsersFileAndTheNextStartReadsIt) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::vector<uint8_t> installed = test::readFileBytes(exe);
  start();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitFor("Current Settings")) << session->pane();
  session->sendKeys("e");
  ASSERT_TRUE(session->waitFor("Model           Size Rotation Interface")) << session->pane();
  // Two down from the HP7475 is the HP7470A with A4.
  session->sendKeys("Down");
  session->sendKeys("Down");
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor("Save changes as defaults?")) << session->pane();
  session->sendKeys("Down");
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor(" Defaults Saved ")) << session->pane();
  EXPECT_NE(session->pane().find("/kestrova/settings"), std::string::npos) << session->pane();
  EXPECT_EQ(session->pane().find("Unable to update"), std::string::npos) << session->pane();
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitForGone(" Defaults Saved ")) << session->pane();
  quit();
  EXPECT_EQ(test::readFileBytes(exe), installed) << "the program file was changed";
  const std::string file = config + "/kestrova/settings";
  ASSERT_TRUE(test::fileExists(file));

  // The next start, in the menus and from the command line.
  start();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitFor("Model:      HP7470A")) << session->pane();
  EXPECT_NE(session->pane().find("Size:       A4"), std::string::npos) << session->pane();
  quit();
  int status = -1;
  std::string err;
  const std::string report = runWithoutTerminal("--show-settings", &status, &err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_NE(report.find("HP7470A, size A4, HPGL"), std::string::npos) << report;
  EXPECT_NE(report.find("(" + file + " unless"), std::string::npos) << report;
}

TEST_F(UserSettingsRun, ADamagedUsersFileIsNamedAndIgnored) {
  fs::create_directories(config + "/kestrova");
  const std::string file = config + "/kestrova/settings";
  writeWholeFile(file, "not a settings record");
  int status = -1;
  std::string err;
  const std::string report = runWithoutTerminal("--show-settings", &status, &err);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "kestrova: settings file " + file +
                     " ignored: it holds 21 of the 773 bytes of a settings record\n");
  EXPECT_EQ(report.find(file), std::string::npos) << report;
  EXPECT_EQ(readWholeFile(file), "not a settings record") << "a damaged file is left as it is";

  if (!haveTmux()) return;
  start(" Settings Not Read ");
  EXPECT_NE(session->pane().find("is ignored: it holds 21 of the 773 bytes"), std::string::npos)
      << session->pane();
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor("K E S T R O V A")) << session->pane();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitFor("Current Settings")) << session->pane();
  quit();
}

// A user's own plotter definitions are read before the program's.
TEST_F(UserSettingsRun, TheUsersOwnPlotterDefinitionsComeFirst) {
  fs::create_directories(config + "/kestrova");
  writeWholeFile(config + "/kestrova/KESTRV.EMU", "MYPLOTTER H A3 0 0 0 16158 11040 170 602 15370 10602\n");
  int status = -1;
  std::string err;
  const std::string report = runWithoutTerminal("--plotter myplotter:a3 --show-settings", &status, &err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_NE(report.find("MYPLOTTER, size A3, HPGL"), std::string::npos) << report;
  runWithoutTerminal("--plotter HP7475A --show-settings", &status, &err);
  EXPECT_EQ(status, 2) << "the program's own file is not read beside the user's";
}

}  // namespace
}  // namespace kestrova::e2e
