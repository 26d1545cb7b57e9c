// Continuous plotting in the whole program: the main menu's entry, the set-up
// dialog, a plot dropped into the watched directory going out to a simulated
// plotter on COM1 and being renamed, and Esc back to the menu.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <memory>
#include <string>
#include <vector>

#include "../plotter_simulator.h"
#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

TEST(ContinuousPlottingRun, APlotDroppedInIsSentAndRenamedAndEscGoesBackToTheMenu) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  test::SimulatedPlotter plotter;
  ASSERT_TRUE(plotter.ok());
  const std::string spool = dir.file("spool");
  ASSERT_EQ(mkdir(spool.c_str(), 0755), 0);

  TmuxSession session(dir.path);
  writeWholeFile(dir.file("run.sh"), "trap : INT\ncd " + shellQuote(dir.path) +
                                         "\nKESTROVA_COM1=" + shellQuote(plotter.slaveName()) +
                                         " TERM=xterm-256color sh -c 'echo $$ > kpid; exec \"$0\"' " +
                                         shellQuote(KESTROVA_EXE) +
                                         "\necho \"EXIT=$?\"\nexec sleep 600\n");
  ASSERT_TRUE(session.start("sh " + shellQuote(dir.file("run.sh"))));
  ASSERT_TRUE(session.waitFor("K E S T R O V A")) << session.pane();
  session.sendKeys("Escape");
  ASSERT_TRUE(session.waitFor("Begin Continuous Plotting")) << session.pane();
  session.sendKeys("B");
  ASSERT_TRUE(session.waitFor("Search Path [")) << session.pane();
  EXPECT_NE(session.pane().find(" Continuous Plotting Setup "), std::string::npos);
  session.sendKeys("-l " + shellQuote(spool));  // without its "/": one is added
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitFor("pause BEFORE each plot [Y/N]? ")) << session.pane();
  session.sendKeys("n");
  ASSERT_TRUE(session.waitFor("pause AFTER each plot [Y/N]? ")) << session.pane();
  session.sendKeys("n");
  ASSERT_TRUE(session.waitFor("Want to abort [Y/N]? ")) << session.pane();
  session.sendKeys("n");
  ASSERT_TRUE(session.waitFor("Continuous Plot Mode... Waiting for plots... ESC for main menu"))
      << session.pane();

  // A plot written elsewhere and moved in whole.
  const std::string plot = "IN;SP1;PU0,0;PD1000,1000;PU;SP0;";
  writeWholeFile(dir.file("drop.tmp"), plot);
  ASSERT_EQ(rename(dir.file("drop.tmp").c_str(), (spool + "/Drop.plt").c_str()), 0);
  ASSERT_TRUE(plotter.waitForArrived(plot.size()));
  const std::vector<uint8_t> got = plotter.received();
  EXPECT_EQ(std::string(got.begin(), got.end()), plot);
  for (int i = 0; i < 200 && !test::fileExists(spool + "/Drop.$$$"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(test::fileExists(spool + "/Drop.$$$"));
  EXPECT_FALSE(test::fileExists(spool + "/Drop.plt"));
  ASSERT_TRUE(session.waitFor("Continuous Plot Mode... Waiting for plots")) << session.pane();

  // At rest the watch sleeps until a key, a change in the directory or a
  // file's settle time: no waking up to look.
  const std::string pid = waitForLine(dir.file("kpid"));
  ASSERT_FALSE(pid.empty());
  const auto wakeUps = [&pid] {
    std::ifstream in("/proc/" + pid + "/status");
    std::string line;
    long count = -1;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) count = std::stol(line.substr(24));
    return count;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const long before = wakeUps();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_LE(wakeUps() - before, 2) << "wake-ups in 3 s of rest";

  session.sendKeys("Escape");
  ASSERT_TRUE(session.waitForGone("Continuous Plot Mode")) << session.pane();
  EXPECT_NE(session.pane().find("Begin Continuous Plotting"), std::string::npos);
  EXPECT_NE(session.pane().find("spool/"), std::string::npos)
      << "the watched directory is the default directory now\n"
      << session.pane();
  session.sendKeys("Q");
  ASSERT_TRUE(session.waitFor("Really quit Kestrova?")) << session.pane();
  session.sendKeys("y");
  ASSERT_TRUE(session.waitFor("EXIT=0")) << session.pane();
  EXPECT_EQ(plotter.arrived(), plot.size()) << "sent once";
}

}  // namespace
}  // namespace kestrova::e2e
