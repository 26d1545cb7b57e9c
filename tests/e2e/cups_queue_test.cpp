// Print queues on the Kestrova backend in a private cupsd, to a simulated
// plotter on a pseudo-terminal (1024-byte buffer, XOFF at 256 free): jobs
// from two clients, a cancel mid-job, and a plotter that stops answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "../plotter_simulator.h"
#include "e2e_support.h"
#include "private_cupsd.h"

namespace kestrova::e2e {
namespace {

using test::PlotterModel;
using test::SimulatedPlotter;

// A plot that says which it is, `size` bytes long.
std::string plotNamed(const std::string& name, size_t size) {
  std::string text = "IN;SP1;LB" + name + "\x03";
  for (int i = 0; text.size() < size; ++i)
    text += "PU" + std::to_string(i % 997) + "," + std::to_string(i * 13 % 991) + ";PD20,20;";
  text.resize(size);
  return text;
}

// "request id is plotter-12 (1 file(s))" -> 12; -1 when lp refused.
int jobId(const std::string& lpOutput) {
  const size_t dash = lpOutput.find("plotter-");
  if (dash == std::string::npos) return -1;
  return std::atoi(lpOutput.c_str() + dash + 8);
}

class CupsQueue : public ::testing::Test {
 protected:
  // Starts the server and makes the queue "plotter" on the simulator's line.
  void startQueue(SimulatedPlotter& plotter, const std::string& query) {
    ASSERT_TRUE(plotter.ok());
    std::string why;
    if (!cupsd_.start("", why))
      GTEST_SKIP() << "no private cupsd here: " << why;
    int status = -1;
    const std::string out = cupsd_.client(
        "lpadmin -p plotter -E -v " + shellQuote("kestrova:" + plotter.slaveName() + "?" + query) +
            " -P " + shellQuote(std::string(KESTROVA_SOURCE_DIR) + "/data/cups/kestrova-hpgl.ppd") + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
  }

  std::string submit(const std::string& user, const std::string& path) {
    return cupsd_.client("lp -U " + user + " -d plotter " + shellQuote(path) + " 2>&1");
  }

  PrivateCupsd cupsd_;
  TempDir dir_;
};

TEST_F(CupsQueue, JobsFromTwoClientsArriveByteForByteInJobOrder) {
  PlotterModel model;
  model.plotBytesPerSecond = 30000;
  model.answersQuery = true;
  SimulatedPlotter plotter(model);
  startQueue(plotter, "baud=230400&protocol=xon&timeout=10");
  if (IsSkipped() || HasFatalFailure()) return;

  // CUPS asks the backend for its devices, for the desktop dialogs.
  const std::string devices = cupsd_.client("lpinfo -v 2>&1");
  EXPECT_NE(devices.find("serial kestrova\n"), std::string::npos) << devices;

  // Two clients, three plots each, at the same time.
  std::vector<std::string> plots(6);
  std::vector<std::string> replies(6);
  for (int i = 0; i < 6; ++i) {
    plots[i] = plotNamed("PLOT" + std::to_string(i), 3000 + 1000 * i);
    writeWholeFile(dir_.file("plot" + std::to_string(i) + ".plt"), plots[i]);
  }
  auto client = [&](const std::string& user, int first) {
    for (int i = first; i < 6; i += 2) replies[i] = submit(user, dir_.file("plot" + std::to_string(i) + ".plt"));
  };
  std::thread alice(client, "alice", 0), bob(client, "bob", 1);
  alice.join();
  bob.join();
  for (int i = 0; i < 6; ++i) ASSERT_GT(jobId(replies[i]), 0) << replies[i];
  ASSERT_TRUE(cupsd_.waitUntilIdle("plotter")) << cupsd_.client("lpstat -l -p plotter -o");

  // The jobs in the order the queue ran them: a job whose file was still
  // coming in lets a later one go first, so the order is the server's, as
  // its log gives it.
  const std::string log = cupsd_.errorLog();
  std::vector<std::pair<size_t, int>> order;  // where its backend started in the log, plot
  for (int i = 0; i < 6; ++i) {
    const size_t started = log.find("[Job " + std::to_string(jobId(replies[i])) + "] Started backend");
    ASSERT_NE(started, std::string::npos) << replies[i];
    order.emplace_back(started, i);
  }
  std::sort(order.begin(), order.end());
  std::string expected;
  for (const auto& [at, plot] : order) expected += plots[plot];

  ASSERT_TRUE(plotter.waitForArrived(expected.size()));
  EXPECT_TRUE(plotter.receivedText() == expected) << "the plotter got " << plotter.receivedText().size()
                                             << " bytes of " << expected.size();
  EXPECT_EQ(plotter.overflows(), 0u);
  const std::string completed = cupsd_.client("lpstat -W completed -o plotter");
  EXPECT_EQ(std::count(completed.begin(), completed.end(), '\n'), 6) << completed;

  // The queue's handshake chosen through the PPD's option: Buffer Query.
  EXPECT_EQ(plotter.queries(), 0u);
  int status = -1;
  cupsd_.client("lpadmin -p plotter -o KestrovaProtocol=BufferQuery 2>&1", &status);
  ASSERT_EQ(status, 0);
  plotter.clearReceived();
  const uint64_t before = plotter.arrived();
  ASSERT_GT(jobId(submit("alice", dir_.file("plot5.plt"))), 0);
  ASSERT_TRUE(cupsd_.waitUntilIdle("plotter"));
  ASSERT_TRUE(plotter.waitForArrived(before + plots[5].size()));
  const std::string got = plotter.receivedText();
  const size_t differs = static_cast<size_t>(
      std::mismatch(got.begin(), got.end(), plots[5].begin(), plots[5].end()).first - got.begin());
  EXPECT_TRUE(got == plots[5]) << "the plotter got " << got.size() << " bytes of " << plots[5].size()
                               << "; from byte " << differs << ": \"" << got.substr(differs, 40) << "\"";
  EXPECT_GT(plotter.queries(), 0u);
}

TEST_F(CupsQueue, CancellingMidJobLiftsThePenAndTheNextJobGoesOutWhole) {
  PlotterModel model;
  model.plotBytesPerSecond = 3000;
  SimulatedPlotter plotter(model);
  startQueue(plotter, "baud=38400&protocol=xon&timeout=10&plotter=HP7475");
  if (IsSkipped() || HasFatalFailure()) return;

  const std::string first = plotNamed("FIRST", 60000);
  const std::string second = plotNamed("SECOND", 2000);
  writeWholeFile(dir_.file("first.plt"), first);
  writeWholeFile(dir_.file("second.plt"), second);
  const int firstId = jobId(submit("alice", dir_.file("first.plt")));
  ASSERT_GT(firstId, 0);
  ASSERT_GT(jobId(submit("bob", dir_.file("second.plt"))), 0);
  ASSERT_TRUE(plotter.waitForArrived(4000));
  int status = -1;
  cupsd_.client("cancel plotter-" + std::to_string(firstId), &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(cupsd_.waitUntilIdle("plotter")) << cupsd_.client("lpstat -l -p plotter -o");

  const std::string lift = "\x1b.K;PU;";
  const std::string got = plotter.receivedText();
  const size_t liftAt = got.find(lift);
  ASSERT_NE(liftAt, std::string::npos);
  EXPECT_LT(liftAt, first.size());
  EXPECT_EQ(got.substr(0, liftAt), first.substr(0, liftAt));
  EXPECT_EQ(got.substr(liftAt + lift.size()), second);
  EXPECT_EQ(plotter.overflows(), 0u);
}

TEST_F(CupsQueue, ATimedOutPlotterHoldsTheQueueWithAReasonAndTheJobGoesOnWhenItAnswers) {
  PlotterModel model;
  model.plotBytesPerSecond = 0;  // stopped: the buffer fills, XOFF stays
  SimulatedPlotter plotter(model);
  startQueue(plotter, "baud=38400&protocol=xon&timeout=1");
  if (IsSkipped() || HasFatalFailure()) return;

  const std::string plot = plotNamed("HELD", 5000);
  const std::string next = plotNamed("NEXT", 1500);
  writeWholeFile(dir_.file("held.plt"), plot);
  writeWholeFile(dir_.file("next.plt"), next);
  ASSERT_GT(jobId(submit("alice", dir_.file("held.plt"))), 0);
  ASSERT_GT(jobId(submit("alice", dir_.file("next.plt"))), 0);
  EXPECT_TRUE(cupsd_.waitFor("lpstat -l -p plotter", "timed-out-error", 30000))
      << cupsd_.client("lpstat -l -p plotter");
  EXPECT_NE(cupsd_.client("lpstat -p plotter").find("Plotter timed out"), std::string::npos)
      << cupsd_.client("lpstat -p plotter");
  // The second job waits behind the first.
  EXPECT_LT(plotter.arrived(), plot.size());

  plotter.setPlotRate(30000);
  ASSERT_TRUE(cupsd_.waitUntilIdle("plotter")) << cupsd_.client("lpstat -l -p plotter -o");
  EXPECT_TRUE(plotter.receivedText() == plot + next) << plotter.receivedText().size();
  EXPECT_EQ(plotter.overflows(), 0u);
  EXPECT_EQ(cupsd_.client("lpstat -l -p plotter").find("timed-out-error"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::e2e
