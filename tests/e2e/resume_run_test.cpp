// "kestrova -P PLOT --resume" after a send that a stopped plotter cut short:
// the plotter gets the state and the rest of the plot from the last pen-up,
// and what it drew in the two sends is the plot's drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../plotter_simulator.h"
#include "../resume_test_support.h"
#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

using test::PlotterModel;
using test::SimulatedPlotter;
using test::Stroke;
using test::strokesOf;

TEST(ResumeRun, APlotCutShortGoesOnFromTheLastPenUpAndDrawsWhole) {
  TempDir dir;
  std::string plot = "IN;IP250,596,10250,7796;SC0,1000,0,1000;SP2;LT;";
  for (int i = 0; plot.size() < 3000; ++i) {
    if (i % 7 == 3) plot += "SP" + std::to_string(1 + i % 4) + ";";
    plot += "PU" + std::to_string(i * 37 % 1000) + "," + std::to_string(i * 91 % 1000) + ";PD" +
            std::to_string(i * 53 % 1000) + "," + std::to_string(i * 11 % 1000) + "," +
            std::to_string(i * 29 % 1000) + "," + std::to_string(i * 71 % 1000) + ";";
  }
  writeWholeFile(dir.file("part7.plt"), plot);
  PlotterModel model;
  model.plotBytesPerSecond = 0;  // stopped: its buffer fills, XOFF holds the send
  SimulatedPlotter plotter(model);
  ASSERT_TRUE(plotter.ok());
  const std::string run = "cd " + shellQuote(dir.path) + " && KESTROVA_COM1=" +
                          shellQuote(plotter.slaveName()) + " timeout 60 " + shellQuote(KESTROVA_EXE) +
                          " --baud 38400 --timeout 1 -P part7 ";
  int status = -1;
  runShell(run + "</dev/null 2>" + shellQuote(dir.file("err")), &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(readWholeFile(dir.file("err")), "kestrova: Plotter timed out.\n");
  const std::string first = plotter.receivedText();
  ASSERT_GT(first.size(), 100u);
  ASSERT_LT(first.size(), plot.size());

  // The plotter goes on; the send resumes.
  plotter.setPlotRate(100000);
  plotter.clearReceived();
  runShell(run + "--resume </dev/null 2>" + shellQuote(dir.file("err")), &status);
  const std::string err = readWholeFile(dir.file("err"));
  EXPECT_EQ(status, 0) << err;
  const size_t at = err.find("Resuming part7.plt at byte ");
  ASSERT_NE(at, std::string::npos) << err;
  const size_t offset = std::stoul(err.substr(at + 27));
  EXPECT_LE(offset, first.size());
  EXPECT_GT(offset, 0u);
  const std::string second = plotter.receivedText();
  EXPECT_EQ(second.substr(second.size() - (plot.size() - offset)), plot.substr(offset));

  // Drawn: the first send up to the resume point, then the second.
  std::vector<Stroke> drawn = strokesOf(first.substr(0, offset));
  const std::vector<Stroke> rest = strokesOf(second);
  drawn.insert(drawn.end(), rest.begin(), rest.end());
  EXPECT_TRUE(drawn == strokesOf(plot)) << drawn.size() << " strokes of " << strokesOf(plot).size();
  EXPECT_EQ(plotter.overflows(), 0u);

  // Sent whole now: nothing is left to resume.
  runShell(run + "--resume </dev/null 2>" + shellQuote(dir.file("err")), &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(readWholeFile(dir.file("err")), "kestrova: No interrupted send of part7.plt to resume\n");
}

}  // namespace
}  // namespace kestrova::e2e
