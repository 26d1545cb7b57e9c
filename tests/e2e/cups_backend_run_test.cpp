// The CUPS backend run as CUPS runs it (device URI in DEVICE_URI, the job as
// a file argument or on standard input), against a simulated plotter on a
// pseudo-terminal: what reaches the plotter, what CUPS reads on standard
// error, and the exit codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include "../plotter_simulator.h"
#include "../resume_test_support.h"
#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

using test::PlotterModel;
using test::plotText;
using test::SimulatedPlotter;

// The backend's command line, as CUPS gives it: job-id user title copies options [file].
std::string backendRun(const std::string& uri, const std::string& arguments) {
  return "DEVICE_URI=" + shellQuote(uri) + " timeout 60 " + shellQuote(KESTROVA_BACKEND_EXE) + " " +
         arguments;
}

TEST(CupsBackendRun, SendsTheJobFromItsFileOrStandardInputAndTellsCupsHowFar) {
  TempDir dir;
  PlotterModel model;
  model.errorNumber = 2;
  SimulatedPlotter plotter(model);
  ASSERT_TRUE(plotter.ok());
  const std::string plot = plotText(6000);
  writeWholeFile(dir.file("job.plt"), plot);
  const std::string uri = "kestrova:" + plotter.slaveName() + "?baud=230400&protocol=xon&timeout=10";
  int status = -1;
  // A file and two copies: the backend makes the copies of a file it is given.
  runShell(backendRun(uri, "7 alice 'part 7' 2 '' " + shellQuote(dir.file("job.plt"))) + " 2>" +
               shellQuote(dir.file("err")),
           &status);
  const std::string err = readWholeFile(dir.file("err"));
  EXPECT_EQ(status, 0) << err;
  ASSERT_TRUE(plotter.waitForArrived(2 * plot.size()));
  EXPECT_EQ(plotter.receivedText(), plot + plot);
  EXPECT_EQ(plotter.overflows(), 0u);
  EXPECT_NE(err.find("STATE: +connecting-to-device\nSTATE: -connecting-to-device\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("INFO: Sent 5% of part 7\n"), std::string::npos) << err;
  EXPECT_NE(err.find("INFO: Sent 100% of part 7\n"), std::string::npos) << err;
  EXPECT_LT(err.find("INFO: Sent 50% of part 7\n"), err.find("INFO: Sent 55% of part 7\n")) << err;
  // The plotter's own status, before and after.
  EXPECT_LT(err.find("INFO: The plotter identifies itself as 7475A\n"), err.find("INFO: Sent 5%")) << err;
  EXPECT_GT(err.find("WARNING: The plotter reported error 2: wrong number of parameters\n"),
            err.find("INFO: Sent 100%")) << err;
  EXPECT_NE(err.find("WARNING: The plotter reported error 2"), std::string::npos) << err;

  // Standard input: copies are the filters' affair, one goes out.
  plotter.clearReceived();
  const uint64_t before = plotter.arrived();
  runShell(backendRun(uri, "8 bob title 3 ''") + " <" + shellQuote(dir.file("job.plt")) + " 2>" +
               shellQuote(dir.file("err")),
           &status);
  EXPECT_EQ(status, 0) << readWholeFile(dir.file("err"));
  ASSERT_TRUE(plotter.waitForArrived(before + plot.size()));
  EXPECT_EQ(plotter.receivedText(), plot);

  // The queue's header and trailer files go around the job, as -P sends them.
  writeWholeFile(dir.file("head.plt"), "IN;VS10;");
  writeWholeFile(dir.file("tail.plt"), "PU;SP0;PG;");
  plotter.clearReceived();
  const uint64_t framed = plotter.arrived();
  runShell(backendRun(uri + "&header=" + dir.file("head.plt") + "&trailer=" + dir.file("tail.plt"),
                      "9 carol title 1 ''") +
               " <" + shellQuote(dir.file("job.plt")) + " 2>" + shellQuote(dir.file("err")),
           &status);
  EXPECT_EQ(status, 0) << readWholeFile(dir.file("err"));
  ASSERT_TRUE(plotter.waitForArrived(framed + plot.size() + 18));
  EXPECT_EQ(plotter.receivedText(), "IN;VS10;" + plot + "PU;SP0;PG;");
}

TEST(CupsBackendRun, ExitCodesKeepTheQueueForABadJobAndStopItForABadDevice) {
  TempDir dir;
  writeWholeFile(dir.file("plain"), "IN;");
  struct Case {
    std::string uri;
    std::string arguments;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      // A bad job fails only the job.
      {"kestrova:/dev/null", "1 u t 1 '' " + shellQuote(dir.file("missing.plt")), 5,
       "ERROR: Can't read the job's file " + dir.file("missing.plt") + ": No such file or directory\n"},
      {"kestrova:/dev/null", "1 u t 1 '' " + shellQuote(dir.path), 5,
       "ERROR: Can't read the job's file " + dir.path + ": Invalid argument\n"},
      // A queue set up wrongly stops, with the reason.
      {"kestrova:/dev/null?speed=9600", "1 u t 1 ''", 4,
       "ERROR: Bad device URI: unknown setting 'speed'\n"},
      {"kestrova:/dev/null?plotter=NOSUCH", "1 u t 1 ''", 4,
       "ERROR: The plotter model NOSUCH is not in the emulation file\n"},
      {"kestrova:" + dir.file("plain"), "1 u t 1 '' " + shellQuote(dir.file("plain")), 4,
       "STATE: +connecting-to-device\nERROR: " + dir.file("plain") +
           " is not a serial or parallel device\n"},
      // Called wrongly.
      {"kestrova:/dev/null", "1 u t", 1,
       "Usage: " + std::string(KESTROVA_BACKEND_EXE) + " job-id user title copies options [file]\n"},
  };
  for (const Case& c : cases) {
    int status = -1;
    runShell(backendRun(c.uri, c.arguments) + " </dev/null 2>" + shellQuote(dir.file("err")), &status);
    EXPECT_EQ(status, c.status) << c.uri << " " << c.arguments;
    EXPECT_EQ(readWholeFile(dir.file("err")), c.error) << c.uri << " " << c.arguments;
  }
}

TEST(CupsBackendRun, ListsTheDevicesItCanPlotTo) {
  SimulatedPlotter plotter;
  ASSERT_TRUE(plotter.ok());
  int status = -1;
  const std::string out = runShell(
      "KESTROVA_COM2=" + shellQuote(plotter.slaveName()) + " " + shellQuote(KESTROVA_BACKEND_EXE), &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("serial kestrova:" + plotter.slaveName() + "?baud="), std::string::npos) << out;
  EXPECT_NE(out.find("\"Plotter on COM2 (" + plotter.slaveName() + ")\""), std::string::npos) << out;
  EXPECT_NE(out.find("serial kestrova \"Unknown\""), std::string::npos) << out;
}

TEST(CupsBackendRun, CancelStopsAtOnceLiftsThePenAndLeavesTheLineUsable) {
  TempDir dir;
  PlotterModel slow;
  slow.plotBytesPerSecond = 2000;  // the job takes many seconds
  SimulatedPlotter plotter(slow);
  ASSERT_TRUE(plotter.ok());
  const std::string plot = "IN;SP1;PA0,0;LBHELLO" + plotText(40000);
  writeWholeFile(dir.file("job.plt"), plot);
  const std::string uri = "kestrova:" + plotter.slaveName() + "?baud=38400&protocol=xon&timeout=10";
  // The backend's own process id, as cupsd knows it: the shell that writes it
  // becomes the backend.
  runShell("(sh -c 'echo $$ >\"$0\"; exec \"$@\"' " + shellQuote(dir.file("pid")) + " env DEVICE_URI=" +
           shellQuote(uri) + " " + shellQuote(KESTROVA_BACKEND_EXE) + " 9 u t 1 '' " +
           shellQuote(dir.file("job.plt")) + " 2>" + shellQuote(dir.file("err")) + "; echo $? >" +
           shellQuote(dir.file("status")) + ") >/dev/null 2>&1 &");
  const std::string pid = waitForLine(dir.file("pid"));
  ASSERT_FALSE(pid.empty());
  ASSERT_TRUE(plotter.waitForArrived(3000));
  runShell("kill -TERM " + pid);
  const std::string status = waitForLine(dir.file("status"), 30000);
  EXPECT_EQ(status, "5") << readWholeFile(dir.file("err"));
  const std::string got = plotter.receivedText();
  // What arrived is the plot's beginning, cut short, then the lift: the
  // plotter's buffer cleared, the label ended, the pen up.
  const std::string lift = "\x1b.K\x03;PU;";
  ASSERT_GT(got.size(), lift.size());
  EXPECT_LT(got.size(), plot.size());
  EXPECT_EQ(got.substr(got.size() - lift.size()), lift);
  EXPECT_EQ(got.substr(0, got.size() - lift.size()), plot.substr(0, got.size() - lift.size()));
  EXPECT_NE(readWholeFile(dir.file("err")).find("INFO: Cancelled: the pen lifted\n"), std::string::npos);

  // The next job goes out whole on the same line.
  plotter.clearReceived();
  const uint64_t before = plotter.arrived();
  const std::string next = plotText(800);
  writeWholeFile(dir.file("next.plt"), next);
  int exitStatus = -1;
  runShell(backendRun(uri, "10 u t 1 '' " + shellQuote(dir.file("next.plt"))) + " 2>/dev/null", &exitStatus);
  EXPECT_EQ(exitStatus, 0);
  ASSERT_TRUE(plotter.waitForArrived(before + next.size()));
  EXPECT_EQ(plotter.receivedText(), next);
  EXPECT_EQ(plotter.overflows(), 0u);
}

}  // namespace
}  // namespace kestrova::e2e

namespace kestrova::e2e {
namespace {

TEST(CupsBackendRun, ALineThatGoesAwayComesBackAndTheJobResumesFromTheLastPenUp) {
  TempDir dir;
  PlotterModel stopped;
  stopped.plotBytesPerSecond = 0;  // its buffer fills and XOFF holds the backend: nothing in flight
  SimulatedPlotter first(stopped);
  SimulatedPlotter second;
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  std::string plot = "IN;SP1;";
  for (int i = 0; plot.size() < 4000; ++i)
    plot += "PU" + std::to_string(i * 37 % 1000) + "," + std::to_string(i * 91 % 1000) + ";PD" +
            std::to_string(i * 53 % 1000) + "," + std::to_string(i * 11 % 1000) + ";";
  writeWholeFile(dir.file("job.plt"), plot);
  // The queue names the adapter by a stable name, as by-id names are.
  const std::string link = dir.file("plotter");
  ASSERT_EQ(::symlink(first.slaveName().c_str(), link.c_str()), 0);
  const std::string uri = "kestrova:" + link + "?baud=38400&protocol=xon&timeout=10";
  runShell("(" + backendRun(uri, "11 u t 1 '' " + shellQuote(dir.file("job.plt"))) + " 2>" +
           shellQuote(dir.file("err")) + "; echo $? >" + shellQuote(dir.file("status")) + ") >/dev/null 2>&1 &");
  ASSERT_TRUE(first.waitForArrived(700));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // held by XOFF now
  const std::string got = first.receivedText();
  // Unplugged, and plugged in again where the stable name now points.
  runShell("ln -sfn " + shellQuote(second.slaveName()) + " " + shellQuote(link + ".new") + " && mv -T " +
           shellQuote(link + ".new") + " " + shellQuote(link));
  first.vanish();
  EXPECT_EQ(waitForLine(dir.file("status"), 30000), "0") << readWholeFile(dir.file("err"));
  const std::string err = readWholeFile(dir.file("err"));
  EXPECT_NE(err.find("INFO: Plotter disconnected: "), std::string::npos) << err;
  const size_t at = err.find("INFO: Resuming at byte ");
  ASSERT_NE(at, std::string::npos) << err;
  const size_t offset = std::stoul(err.substr(at + 23));
  ASSERT_LE(offset, got.size());
  const std::string again = second.receivedText();
  ASSERT_GE(again.size(), plot.size() - offset);
  EXPECT_EQ(again.substr(again.size() - (plot.size() - offset)), plot.substr(offset));
  std::vector<test::Stroke> drawn = test::strokesOf(got.substr(0, offset));
  const std::vector<test::Stroke> rest = test::strokesOf(again);
  drawn.insert(drawn.end(), rest.begin(), rest.end());
  EXPECT_TRUE(drawn == test::strokesOf(plot));
}

}  // namespace
}  // namespace kestrova::e2e

namespace kestrova::e2e {
namespace {

TEST(CupsBackendRun, TheQueuesOptimiseOptionReordersTheStrokesAndKeepsThem) {
  TempDir dir;
  SimulatedPlotter plotter;
  ASSERT_TRUE(plotter.ok());
  // Short strokes far apart, in an order that crosses the page each time.
  std::string plot = "IN;SP1;";
  for (int i = 0; i < 40; ++i) {
    const int x = (i % 2 == 0) ? i * 50 : 9000 - i * 50;
    plot += "PU" + std::to_string(x) + ",100;PD" + std::to_string(x + 20) + ",120;";
  }
  writeWholeFile(dir.file("job.plt"), plot);
  const std::string uri = "kestrova:" + plotter.slaveName() + "?baud=230400&protocol=xon&timeout=10";
  int status = -1;
  runShell(backendRun(uri, "12 u t 1 'KestrovaOptimise=On' " + shellQuote(dir.file("job.plt"))) + " 2>" +
               shellQuote(dir.file("err")),
           &status);
  const std::string err = readWholeFile(dir.file("err"));
  EXPECT_EQ(status, 0) << err;
  EXPECT_NE(err.find("INFO: Strokes reordered for less pen-up travel\n"), std::string::npos) << err;
  // The backend ends once the plotter has answered OS; after the job: all of it is there.
  const std::string got = plotter.receivedText();
  EXPECT_NE(got, plot);
  // The same strokes, whichever way each is drawn.
  auto undirected = [](std::vector<test::Stroke> strokes) {
    for (test::Stroke& s : strokes)
      if (std::tie(s.x2, s.y2) < std::tie(s.x1, s.y1)) {
        std::swap(s.x1, s.x2);
        std::swap(s.y1, s.y2);
      }
    std::sort(strokes.begin(), strokes.end(), [](const test::Stroke& a, const test::Stroke& b) {
      return std::tie(a.pen, a.x1, a.y1, a.x2, a.y2) < std::tie(b.pen, b.x1, b.y1, b.x2, b.y2);
    });
    return strokes;
  };
  EXPECT_TRUE(undirected(test::strokesOf(got)) == undirected(test::strokesOf(plot)));
}

}  // namespace
}  // namespace kestrova::e2e
