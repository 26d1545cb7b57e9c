// Resuming an interrupted plot: cut at random points, the resumed send (its
// prefix and the plot from the resume point) draws exactly the original's
// strokes from there on, and never starts after the point the plotter reached.
#include "resume/resume_plan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/settings_record.h"
#include "resume_test_support.h"

namespace kestrova {
namespace {

using test::Stroke;
using test::strokesOf;

// A plot of the kinds of commands that change what the rest draws. Its
// rotation and scaling are set up before it draws, as plot files do (where a
// plot turns them on with the pen somewhere, the translation keeps that
// position's numbers as they were: no state sent before the rest can repeat
// that).
std::string randomPlot(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string plot = pick(4) == 0 ? "" : "IN;";
  if (pick(3) == 0) plot += "IP" + std::to_string(100 + pick(500)) + ",200,9000,7000;";
  if (pick(3) == 0) plot += "RO90;";
  if (pick(2) == 0)
    plot += "SC0," + std::to_string(100 + pick(900)) + ",0," + std::to_string(100 + pick(900)) + ";";
  bool relative = false;
  for (int i = 0, n = 20 + pick(60); i < n; ++i) {
    switch (pick(12)) {
      case 0: plot += "SP" + std::to_string(1 + pick(6)) + ";"; break;
      case 1: plot += pick(2) ? "LT" + std::to_string(pick(6)) + ";" : "LT;"; break;
      case 2: plot += "SP" + std::to_string(1 + pick(6)) + ";"; break;
      case 3: plot += "VS" + std::to_string(5 + pick(30)) + ";"; break;
      case 4:
        relative = !relative;
        plot += relative ? "PR;" : "PA;";
        break;
      case 5: plot += "LBK" + std::to_string(i) + "\x03"; break;
      case 6: plot += "CI" + std::to_string(50 + pick(200)) + ";"; break;
      case 7: plot += "IW" + std::to_string(pick(300)) + ",0,8000,8000;"; break;
      case 8: plot += "PW0." + std::to_string(1 + pick(9)) + ";"; break;
      default: {
        const int span = relative ? 200 : 900;
        plot += pick(2) ? "PU" : "PD";
        for (int k = 0, m = 1 + pick(4); k < m; ++k) {
          if (k > 0) plot += ",";
          plot += std::to_string(pick(span) - (relative ? span / 2 : 0)) + "," +
                  std::to_string(pick(span) - (relative ? span / 2 : 0));
        }
        plot += pick(5) == 0 ? "\n" : ";";
      }
    }
  }
  return plot;
}

class ResumePlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    std::strcpy(settings.plotter.interfaceLetter, "H");
  }
  void TearDown() override { settings = saved_; }
  SettingsRecord saved_;
};

TEST_F(ResumePlanTest, InterruptedAnywhereTheResumedSendDrawsTheRestExactly) {
  std::mt19937 random(20270104);
  int resumed = 0;
  for (int plotNumber = 0; plotNumber < 60; ++plotNumber) {
    const std::string plot = randomPlot(random);
    const std::vector<Stroke> all = strokesOf(plot);
    for (int cutNumber = 0; cutNumber < 8; ++cutNumber) {
      const int64_t reached = static_cast<int64_t>(random() % (plot.size() + 1));
      std::string shown;
      for (char c : plot) shown += c == '\n' ? std::string("\\n") : c == '\x03' ? std::string("\\x03") : std::string(1, c);
      SCOPED_TRACE("plot " + shown + " reached " + std::to_string(reached));
      ResumePlan plan;
      if (!planResume(plot, reached, plan)) continue;
      ++resumed;
      ASSERT_LE(plan.offset, reached);
      // What the plotter had drawn before the resume point, then the resumed send.
      const size_t before = strokesOf(plot.substr(0, plan.offset)).size();
      ASSERT_LE(before, all.size());
      const std::vector<Stroke> rest(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
      const std::vector<Stroke> again = strokesOf(plan.prefix + plot.substr(plan.offset));
      ASSERT_EQ(again.size(), rest.size()) << "prefix " << plan.prefix;
      EXPECT_TRUE(again == rest) << "prefix " << plan.prefix;
    }
  }
  EXPECT_GT(resumed, 300);
}

TEST_F(ResumePlanTest, TheStateThatGovernsTheRestComesFirst) {
  const std::string plot = "IN;IP0,0,4000,4000;SC0,100,0,100;SP2;LT3;PU10,10;PD20,20;SP3;PU30,30;PD40,40;";
  ResumePlan plan;
  // The plotter had the second pen-up and a little more.
  ASSERT_TRUE(planResume(plot, static_cast<int64_t>(plot.find("PD40")) + 3, plan));
  EXPECT_EQ(plan.offset, static_cast<int64_t>(plot.find("PD40")));
  EXPECT_EQ(plan.prefix, "PU;IN;IP0,0,4000,4000;SC0,100,0,100;LT3;SP3;PA30,30;");
  // Nothing with the pen up before the point: no plan.
  EXPECT_FALSE(planResume("PD10,10;", 0, plan) && plan.offset > 0);
  // DM/PL plots are sent again whole.
  std::strcpy(settings.plotter.interfaceLetter, "D");
  EXPECT_FALSE(planResume(plot, 40, plan));
}

}  // namespace
}  // namespace kestrova
