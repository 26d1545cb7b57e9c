// The plotter's status exchange against a simulated plotter that answers
// OI; OS; OE; and ESC.E, and one that answers nothing; and the notes -P shows.
#include "plotter/plotter_status.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/settings_record.h"
#include "plotter/port_output.h"
#include "plotter_simulator.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::PlotterModel;
using test::SimulatedPlotter;

// Lends each test a known setup of the process-wide settings, the query switch and the port state.
// A test builds a SimulatedPlotter from a PlotterModel, joins COM1 to it with open(), exchanges
// status and plot bytes through the port, then compares the notes with what the simulator counted
// and received.
class PlotterStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    savedQueries_ = plotterStatusQueries;
    resetPortOutput();
    settings.plotterPort = 1;
    settings.baudRate = 115200;
    settings.plotterTimeout = 3;
    settings.plottingProtocol = kXonXoff;
    std::strcpy(settings.plotter.model, "HP7475");
    std::strcpy(settings.plotter.interfaceLetter, "H");
    plotterStatusQueries = true;
  }
  // This also runs after a failed ASSERT has left the test early, so the changed globals and the
  // variable cannot leak into the next test.
  void TearDown() override {
    resetPortOutput();
    unsetenv("KESTROVA_COM1");
    settings = saved_;
    plotterStatusQueries = savedQueries_;
  }
  // The variable names COM1, so this works only while settings.plotterPort is 1. A failed ASSERT
  // returns from this helper alone; the calling test goes on.
  void open(SimulatedPlotter& plotter) {
    ASSERT_TRUE(plotter.ok());
    setenv("KESTROVA_COM1", plotter.slaveName().c_str(), 1);
    ASSERT_EQ(openPlotterPort(), 1);
  }
  // One put may take fewer bytes than offered, so each turn resumes at the count taken so far.
  static void send(const std::string& plot) {
    size_t done = 0;
    while (done < plot.size()) {
      size_t sent = 0;
      ASSERT_EQ(putBytesToPlotterPort(reinterpret_cast<const uint8_t*>(plot.data()) + done,
                                      plot.size() - done, sent),
                kPutSent);
      done += sent;
    }
  }

  SettingsRecord saved_;
  bool savedQueries_ = true;
};

// Appends whole instruction pairs until the text has at least the given size, so callers must use
// the result's own size: plotOf(8) starts with 7 bytes, adds the 13 of PU0,0;PD0,10; and returns
// 20.
std::string plotOf(size_t size) {
  std::string text = "IN;SP1;";
  for (int i = 0; text.size() < size; ++i) text += "PU" + std::to_string(i % 900) + ",0;PD0,10;";
  return text;
}

TEST_F(PlotterStatusTest, IdentifiesWaitsForTheBufferAndReportsErrorsByMeaning) {
  PlotterModel model;
  model.plotBytesPerSecond = 20000;  // the buffer holds work when the plot has gone out
  SimulatedPlotter plotter(model);
  open(plotter);
  PlotterStatus status;
  identifyPlotter(status);
  EXPECT_TRUE(status.answered);
  EXPECT_EQ(status.identity, "7475A");
  // The streamed notes[0] is evaluated only when the check fails, and then the list is not empty.
  EXPECT_TRUE(status.notes.empty()) << status.notes[0];

  const std::string plot = plotOf(6000);
  send(plot);
  // Set only after identification has passed without notes, so both errors can come only from the
  // closing questions.
  plotter.setErrors(2, 15);
  finishPlotterStatus(status);
  // The order counts too: the instruction error comes before the line error.
  const std::vector<std::string> expected = {
      "The plotter reported error 2: wrong number of parameters",
      "The plotter reported line error 15: framing error, parity error or overrun"};
  EXPECT_EQ(status.notes, expected);
  EXPECT_EQ(plotter.statusQueries(), 4u);  // OI; OS; OE; ESC.E
  closePlotterPort();
  const std::vector<uint8_t> got = plotter.received();
  EXPECT_EQ(std::string(got.begin(), got.end()), plot);  // the questions are no plot data
}

TEST_F(PlotterStatusTest, AnotherModelOrNoAnswerIsANoteAndTheSendStillEnds) {
  {
    PlotterModel model;
    model.identity = "7550A";
    SimulatedPlotter plotter(model);
    open(plotter);
    PlotterStatus status;
    identifyPlotter(status);
    // Must be an ASSERT: indexing an empty list on the next line would be undefined.
    ASSERT_EQ(status.notes.size(), 1u);
    EXPECT_EQ(status.notes[0], "The plotter identifies itself as 7550A, not as the selected HP7475");
    closePlotterPort();
  }
  {
    PlotterModel model;
    model.answersStatus = false;  // a one-way cable: nothing comes back
    SimulatedPlotter plotter(model);
    open(plotter);
    PlotterStatus status;
    identifyPlotter(status);
    EXPECT_FALSE(status.answered);
    ASSERT_EQ(status.notes.size(), 1u);
    EXPECT_EQ(status.notes[0],
              "The plotter did not answer OI; its status is not read (for a one-way cable, turn the "
              "status queries off)");
    // Drops the OI note, so that the empty list below shows that finishing added none.
    status.notes.clear();
    send("IN;PU0,0;");
    finishPlotterStatus(status);  // asks nothing more
    EXPECT_TRUE(status.notes.empty());
    EXPECT_EQ(closePlotterPort(), kPutSent);
    const std::vector<uint8_t> got = plotter.received();
    // A plotter that does not answer takes OI; as ordinary data, so it shows up here; nothing
    // after the plot means no further question went out.
    EXPECT_EQ(std::string(got.begin(), got.end()), "OI;IN;PU0,0;");
  }
}

// Under Buffer Query a question goes out whole: with two bytes of the
// plotter's buffer left, ESC.E is not cut by the free-space question (the
// plotter would read ESC . ESC . B), it waits for room and is answered.
TEST_F(PlotterStatusTest, AQuestionIsNeverCutByTheFreeSpaceQuestion) {
  PlotterModel model;
  model.answersQuery = true;
  model.xonXoff = false;
  model.plotBytesPerSecond = 2000;  // room comes back slowly
  SimulatedPlotter plotter(model);
  settings.plottingProtocol = kBufferQuery;
  open(plotter);
  // Leaves two bytes free while ESC.E needs three, so the question cannot fit until some of the
  // plot is drawn.
  const std::string plot = test::plotText(model.bufferSize - 2);
  send(plot);
  std::string reply;
  EXPECT_EQ(queryPlotter("\x1b.E", reply, 2'000'000'000), 1);
  EXPECT_EQ(reply, "0");
  EXPECT_EQ(closePlotterPort(), kPutSent);
  ASSERT_TRUE(plotter.waitForArrived(plot.size()));
  EXPECT_EQ(plotter.receivedText(), plot);
}

TEST_F(PlotterStatusTest, AskedOnlyWhereTheLineCarriesRepliesToAnHpglPlotter) {
  struct Case {
    int protocol;
    int port;
    const char* letter;
    bool queries;
    bool apply;
  };
  // Each refused row differs from the first row in one field only: protocol, port (5 is LPT1),
  // letter or switch. A wrong result therefore points at its condition.
  const Case cases[] = {
      {kXonXoff, 1, "H", true, true},      {kBufferQuery, 2, "H", true, true},
      {kCtsHigh, 1, "H", true, true},      {kBlindSend, 1, "H", true, false},
      {kXonXoff, 5, "H", true, false},     {kXonXoff, 1, "D", true, false},
      {kXonXoff, 1, "H", false, false},
  };
  for (const Case& c : cases) {
    settings.plottingProtocol = static_cast<int16_t>(c.protocol);
    settings.plotterPort = static_cast<int16_t>(c.port);
    std::strcpy(settings.plotter.interfaceLetter, c.letter);
    plotterStatusQueries = c.queries;
    EXPECT_EQ(statusQueriesApply(), c.apply) << c.protocol << " " << c.port << " " << c.letter;
  }
}

TEST(PlotterStatusMeaning, ModelsAndErrorNumbers) {
  EXPECT_TRUE(identityMatches("HP7475", "7475A"));
  EXPECT_TRUE(identityMatches("HP7475A", "7475"));
  EXPECT_TRUE(identityMatches("DraftPro", "DRAFTPRO EXL"));
  EXPECT_FALSE(identityMatches("HP7475", "7550A"));
  // An empty identity needs its own case, since a plain substring test would find it in every
  // model name.
  EXPECT_FALSE(identityMatches("HP7475", ""));
  EXPECT_STREQ(plotterErrorMeaning(1), "instruction not recognised");
  EXPECT_STREQ(plotterErrorMeaning(7), "buffer overflow");
  // A number without a meaning gives an empty string, not a null pointer; EXPECT_STREQ tells the
  // two apart.
  EXPECT_STREQ(plotterErrorMeaning(4), "");
  EXPECT_STREQ(lineErrorMeaning(16), "buffer overflow");
  EXPECT_STREQ(lineErrorMeaning(0), "");
}

// Runs the built program as a separate process, so the settings in this process play no part and
// the results are its exit status, its error output and what the simulator saw.
TEST(PlotterStatusRun, SendPlotShowsThePlottersErrorAndNoStatusAsksNothing) {
  test::TempDir dir;
  PlotterModel model;
  model.errorNumber = 3;
  SimulatedPlotter plotter(model);
  ASSERT_TRUE(plotter.ok());
  const std::string plot = plotOf(2000);
  test::writeWholeFile(dir.file("part7.plt"), plot);
  // The variable is set for the child alone, and the timeout ends a run that hangs.
  const std::string run = "cd " + test::shellQuote(dir.path) + " && KESTROVA_COM1=" +
                          test::shellQuote(plotter.slaveName()) + " timeout 60 " +
                          test::shellQuote(KESTROVA_EXE);
  // Starts at a failing value, so a status that was never filled in cannot pass for success.
  int status = -1;
  test::runShell(run + " -P part7 </dev/null 2>" + test::shellQuote(dir.file("err")), &status);
  EXPECT_EQ(status, 0);
  // The plotter's error, then the line that says what was sent.
  const std::string sent =
      "kestrova: sent part7.plt to COM1 " + plotter.slaveName() + " (" + std::to_string(plot.size()) + " bytes)\n";
  EXPECT_EQ(test::readWholeFile(dir.file("err")),
            "kestrova: The plotter reported error 3: bad parameter\n" + sent);
  EXPECT_EQ(plotter.statusQueries(), 4u);

  test::runShell(run + " --no-status -P part7 </dev/null 2>" + test::shellQuote(dir.file("err")), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(test::readWholeFile(dir.file("err")), sent);
  // The count runs on over both runs: still 4 means the second asked nothing.
  EXPECT_EQ(plotter.statusQueries(), 4u);
  // Arrivals add up over both runs as well, hence twice the plot size.
  ASSERT_TRUE(plotter.waitForArrived(2 * plot.size()));
  const std::vector<uint8_t> got = plotter.received();
  EXPECT_EQ(std::string(got.begin(), got.end()), plot + plot);
}

}  // namespace
}  // namespace kestrova
