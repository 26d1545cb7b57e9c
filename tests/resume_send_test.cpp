// The main menu's Send for a plot whose last send was interrupted: Y resumes
// it from the last pen-up, N sends it whole.
#include "shell/resume_send.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core/error_report.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "plotter/interrupted_sends.h"
#include "plotter/port_output.h"
#include "resume/resume_plan.h"
#include "test_support.h"

namespace kestrova {
namespace {

class ResumeSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    startHeadlessScreen();
    resetPortOutput();
    clearLastError();
    // The plotter is LPT1, a plain file standing in for the printer device.
    printer_ = dir_.file("lp0");
    test::writeWholeFile(printer_, "");
    setenv("KESTROVA_LPT1", printer_.c_str(), 1);
    settings.plotterPort = 5;
    settings.headerFile[0] = settings.trailerFile[0] = '\0';
    settings.deleteWhenPlotting = 0;
    settings.plotter.interfaceLetter[0] = 'H';
    plot_ = "IN;SP1;PU0,0;PD100,0;PU200,200;PD300,300;SP2;PU400,400;PD500,500;";
    test::writeWholeFile(dir_.file("part7.plt"), plot_);
    defaultDirectory = dir_.path + "/";
    selectedPlot = dir_.path + "/part7";
    runOptions.plotFile = dir_.file("part7.plt");
    runOptions.plotOf = selectedPlot;
  }
  void TearDown() override {
    clearScript();
    resetPortOutput();
    unsetenv("KESTROVA_LPT1");
    runOptions = RunOptions{};
    settings = saved_;
  }

  test::TempDir dir_;
  std::string printer_, plot_;
  SettingsRecord saved_;
};

TEST_F(ResumeSendTest, YesResumesFromTheLastPenUpAndNoSendsTheWholePlot) {
  const int64_t reached = static_cast<int64_t>(plot_.find("PD300"));
  recordInterruptedSend(dir_.file("part7.plt"), reached);
  ResumePlan plan;
  ASSERT_TRUE(planResume(plot_, reached, plan));

  scriptKeys({'Y', kKeyEnter, kKeyEnter});
  EXPECT_EQ(sendSelectedPlotOfferingResume(), 1);
  EXPECT_EQ(test::readWholeFile(printer_), plan.prefix + plot_.substr(plan.offset));
  // Sent whole: the record is gone, and the next Send asks nothing.
  int64_t left = 0;
  EXPECT_FALSE(findInterruptedSend(dir_.file("part7.plt"), left));

  test::writeWholeFile(printer_, "");
  recordInterruptedSend(dir_.file("part7.plt"), reached);
  scriptKeys({'N', kKeyEnter, kKeyEnter});
  EXPECT_EQ(sendSelectedPlotOfferingResume(), 1);
  EXPECT_EQ(test::readWholeFile(printer_), plot_);
}

}  // namespace
}  // namespace kestrova
