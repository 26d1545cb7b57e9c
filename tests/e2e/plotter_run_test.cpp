// The whole program sending to a simulated plotter on a pseudo-terminal
// (KESTROVA_COM1 names its slave side): from a script without a terminal,
// and in tmux with the windows, Esc and Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../plotter_simulator.h"
#include "core/settings_record.h"
#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

using test::PlotterModel;
using test::plotText;
using test::SimulatedPlotter;

bool sameTermios(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(PlotterRun, SendsWithoutATerminalAndItsStatusSaysWhetherAllWentOut) {
  TempDir dir;
  SimulatedPlotter plotter;
  ASSERT_TRUE(plotter.ok());
  const std::string plot = plotText(3000);
  writeWholeFile(dir.file("part7.plt"), plot);
  int status = -1;
  const std::string run = "cd " + shellQuote(dir.path) + " && KESTROVA_COM1=" +
                          shellQuote(plotter.slaveName()) + " timeout 60 " +
                          shellQuote(KESTROVA_EXE) + " -P part7 </dev/null 2>" +
                          shellQuote(dir.file("err"));
  runShell(run, &status);
  EXPECT_EQ(status, 0) << readWholeFile(dir.file("err"));
  EXPECT_EQ(readWholeFile(dir.file("err")),
            "kestrova: sent part7.plt to COM1 " + plotter.slaveName() + " (3000 bytes)\n");
  ASSERT_TRUE(plotter.waitForArrived(plot.size()));
  EXPECT_EQ(plotter.receivedText(), plot);
  EXPECT_EQ(readWholeFile(dir.file("part7.plt")), plot);

  // No such device: the reason on standard error, status 1.
  const std::string missing = "cd " + shellQuote(dir.path) + " && KESTROVA_COM1=" +
                              shellQuote(dir.file("ttyS9")) + " timeout 60 " +
                              shellQuote(KESTROVA_EXE) + " -P part7 </dev/null 2>" +
                              shellQuote(dir.file("err"));
  runShell(missing, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(readWholeFile(dir.file("err")), "kestrova: Can't open COM1 = " + dir.file("ttyS9") +
                                                ": No such file or directory (see kestrova --ports)\n");
}

// A FIFO standing in for a parallel port, with a reader at the far end that
// takes a little and hangs up, as a print server that rejects the job does.
class HangingUpReader {
 public:
  explicit HangingUpReader(const std::string& fifo) {
    if (mkfifo(fifo.c_str(), 0600) != 0) return;
    reader_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0) return;
    thread_ = std::thread([this] {
      struct pollfd p = {reader_, POLLIN, 0};
      char buffer[100];
      if (poll(&p, 1, 60000) > 0) (void)read(reader_, buffer, sizeof buffer);
      close(reader_);
    });
  }
  ~HangingUpReader() { join(); }
  HangingUpReader(const HangingUpReader&) = delete;
  HangingUpReader& operator=(const HangingUpReader&) = delete;
  bool ok() const { return reader_ >= 0; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  int reader_ = -1;
  std::thread thread_;
};

// A copy of the program in `dir` whose built-in plotter port is `port`.
std::string programWithPlotterPort(TempDir& dir, int16_t port) {
  const std::string exe = copyOfProgramIn(dir.file("bin"));
  std::vector<uint8_t> bytes = test::readFileBytes(exe);
  const auto at = test::settingsMarkerOffsets(bytes);
  EXPECT_EQ(at.size(), 1u);
  if (at.size() != 1) return exe;
  const size_t field = at[0] + offsetof(SettingsRecord, plotterPort);
  bytes[field] = static_cast<uint8_t>(port & 0xFF);
  bytes[field + 1] = static_cast<uint8_t>((port >> 8) & 0xFF);
  writeWholeFile(exe, std::string(bytes.begin(), bytes.end()), 0755);
  return exe;
}

TEST(PlotterRun, AParallelPortWhoseReaderGoesAwayIsAWriteErrorNotADeathBySigpipe) {
  TempDir dir;
  const std::string exe = programWithPlotterPort(dir, 5);
  writeWholeFile(dir.file("big.plt"), plotText(300000));
  const std::string fifo = dir.file("lp");
  HangingUpReader server(fifo);
  ASSERT_TRUE(server.ok());
  int status = -1;
  runShell("cd " + shellQuote(dir.path) + " && KESTROVA_LPT1=" + shellQuote(fifo) +
               " timeout 60 " + shellQuote(exe) + " -P big </dev/null 2>" +
               shellQuote(dir.file("err")),
           &status);
  server.join();
  EXPECT_EQ(status, 1) << "141 is death by SIGPIPE";
  EXPECT_EQ(readWholeFile(dir.file("err")), "kestrova: Error plotting to parallel port: I/O Error\n");
}

TEST(PlotterRun, PortsListsEachNameWithItsDeviceAndWhetherItOpens) {
  TempDir dir;
  SimulatedPlotter plotter;
  ASSERT_TRUE(plotter.ok());
  writeWholeFile(dir.file("plain"), "");
  int status = -1;
  const std::string out =
      runShell("KESTROVA_COM1=" + shellQuote(plotter.slaveName()) +
                   " KESTROVA_COM2=" + shellQuote(dir.file("ttyS9")) +
                   " KESTROVA_COM3=" + shellQuote(dir.file("plain")) + " KESTROVA_LPT2=" +
                   shellQuote(dir.file("plain")) + " " + shellQuote(KESTROVA_EXE) +
                   " --ports </dev/null",
               &status);
  EXPECT_EQ(status, 0);
  std::istringstream lines(out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_GE(got.size(), 8u) << out;
  EXPECT_EQ(got[6], "") << "then the serial devices there are";
  EXPECT_EQ(got[0].rfind("COM1  " + plotter.slaveName(), 0), 0u) << got[0];
  EXPECT_NE(got[0].find("can be opened"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find("cannot be opened: No such file or directory"), std::string::npos);
  EXPECT_NE(got[2].find("opens, but is not a serial line"), std::string::npos) << got[2];
  EXPECT_EQ(got[4].rfind("LPT1  ", 0), 0u);
  EXPECT_NE(got[5].find("can be opened"), std::string::npos) << got[5];
}

class PlotterTerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir.path.empty());
  }

  // Starts kestrova -P part7 in tmux with COM1 on `plotter`, past the opening
  // page and up to the confirmation; afterwards the window shows "EXIT=status".
  void start(SimulatedPlotter& plotter) {
    session = std::make_unique<TmuxSession>(dir.path);
    writeWholeFile(dir.file("run.sh"),
                   "trap : INT\n"
                   "cd " + shellQuote(dir.path) + "\n" +
                       "KESTROVA_COM1=" + shellQuote(plotter.slaveName()) +
                       " TERM=xterm-256color " + shellQuote(KESTROVA_EXE) +
                       " -P part7\n"
                       "echo \"EXIT=$?\"\n"
                       "printf 'MODES= %s|\\n' \"$(stty -a | tr ' ;' '\\n\\n' | "
                       "grep -E '^-?(echo|icanon)$' | tr '\\n' ' ')\"\n"
                       "exec sleep 600\n");
    ASSERT_TRUE(session->start("sh " + shellQuote(dir.file("run.sh"))));
    ASSERT_TRUE(session->waitFor("K E S T R O V A")) << session->pane();
    session->sendKeys("Escape");
    ASSERT_TRUE(session->waitFor(">>> Any key to start or ESC to abort <<<")) << session->pane();
    EXPECT_NE(session->pane().find("Ready to send part7."), std::string::npos)
        << session->pane();
  }
  void expectEnded(const std::string& status) {
    ASSERT_TRUE(session->waitFor("MODES=", 30000)) << session->pane();
    const std::string screen = session->pane();
    EXPECT_NE(screen.find("EXIT=" + status + "\n"), std::string::npos) << screen;
    const std::string modes = screen.substr(screen.find("MODES="));
    for (const char* mode : {" echo", " icanon"})
      EXPECT_NE(modes.find(std::string(mode) + ' '), std::string::npos) << mode << ": " << modes;
  }

  TempDir dir;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(PlotterTerminalRun, ProgressWindowThenTheClosingBox) {
  PlotterModel model;
  model.plotBytesPerSecond = 500;  // slower than the 9600 baud line: XOFF holds it
  SimulatedPlotter plotter(model);
  ASSERT_TRUE(plotter.ok());
  const std::string plot = plotText(3000);
  writeWholeFile(dir.file("part7.PLT"), plot);
  start(plotter);
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor(">>> Press Esc to abort sending file <<<")) << session->pane();
  std::string screen = session->pane();
  EXPECT_NE(screen.find("Sending: part7.PLT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Progress: "), std::string::npos) << screen;
  ASSERT_TRUE(session->waitFor("\u2588\u2588\u2588\u2588", 20000)) << "the bar fills";
  ASSERT_TRUE(session->waitFor("Done sending: part7.PLT", 30000)) << session->pane();
  EXPECT_NE(session->pane().find(">>> Press any key to continue <<<"), std::string::npos);
  EXPECT_EQ(plotter.receivedText(), plot) << "all of it, before the box";
  session->sendKeys("Enter");
  expectEnded("0");
  EXPECT_EQ(plotter.overflows(), 0u);
  EXPECT_GT(plotter.xoffsSent(), 0u);
}

TEST_F(PlotterTerminalRun, EscOrCtrlCWhileSendingStopsWithTheLineAndThePlotAsTheyWere) {
  for (const char* key : {"Escape", "C-c"}) {
    SCOPED_TRACE(key);
    PlotterModel model;
    model.plotBytesPerSecond = 300;
    SimulatedPlotter plotter(model);
    ASSERT_TRUE(plotter.ok());
    struct termios before;
    ASSERT_EQ(tcgetattr(plotter.slaveFd(), &before), 0);
    const std::string plot = plotText(20000);
    writeWholeFile(dir.file("part7.plt"), plot);
    start(plotter);
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor(">>> Press Esc to abort sending file <<<")) << session->pane();
    ASSERT_TRUE(plotter.waitForArrived(1100)) << "sending, and held by the plotter";
    session->sendKeys(key);
    if (std::string(key) == "C-c") {
      ASSERT_TRUE(session->waitFor("Kestrova terminated by keyboard interrupt.")) << session->pane();
      expectEnded("130");
    } else {
      expectEnded("1");
    }
    struct termios after;
    ASSERT_EQ(tcgetattr(plotter.slaveFd(), &after), 0);
    EXPECT_TRUE(sameTermios(before, after)) << "the line's settings are put back";
    EXPECT_LT(plotter.arrived(), plot.size());
    EXPECT_EQ(readWholeFile(dir.file("part7.plt")), plot);
  }
}

TEST_F(PlotterTerminalRun, AParallelReaderThatGoesAwayLeavesAMessageAndACleanTerminal) {
  const std::string exe = programWithPlotterPort(dir, 5);
  writeWholeFile(dir.file("part7.plt"), plotText(300000));
  const std::string fifo = dir.file("lp");
  HangingUpReader server(fifo);
  ASSERT_TRUE(server.ok());
  session = std::make_unique<TmuxSession>(dir.path);
  writeWholeFile(dir.file("run.sh"),
                 "cd " + shellQuote(dir.path) + "\nKESTROVA_LPT1=" + shellQuote(fifo) +
                     " TERM=xterm-256color " + shellQuote(exe) +
                     " -P part7\n"
                     "echo \"EXIT=$?\"\n"
                     "printf 'MODES= %s|\\n' \"$(stty -a | tr ' ;' '\\n\\n' | "
                     "grep -E '^-?(echo|icanon)$' | tr '\\n' ' ')\"\n"
                     "exec sleep 600\n");
  ASSERT_TRUE(session->start("sh " + shellQuote(dir.file("run.sh"))));
  ASSERT_TRUE(session->waitFor("K E S T R O V A")) << session->pane();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitFor(">>> Any key to start or ESC to abort <<<")) << session->pane();
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor("Error plotting to parallel port: I/O Error", 30000))
      << session->pane();
  server.join();
  session->sendKeys("Enter");  // the error box
  ASSERT_TRUE(session->waitFor("Done sending: part7.plt")) << session->pane();
  session->sendKeys("Enter");
  expectEnded("1");
}

}  // namespace
}  // namespace kestrova::e2e
