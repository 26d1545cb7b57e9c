#include "plotter/send_plot.h"

#include "insight/plot_insight_actions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "plotter/port_output.h"
#include "plotter_simulator.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::readWholeFile;
using test::writeWholeFile;

// What the screen showed whenever F1 was pressed, with the help category.
std::vector<std::vector<std::string>> screensAtHelp;
std::vector<int> categoriesAtHelp;
void recordHelp() {
  screensAtHelp.push_back(test::screenRows());
  categoriesAtHelp.push_back(currentHelpCategory());
}

bool shows(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& r : rows)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// The plotter is LPT1, a plain file standing in for the printer device,
// unless a test puts a simulated serial plotter on COM1.
class SendPlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    startHeadlessScreen();
    resetPortOutput();
    clearLastError();
    resetHelpContext();
    screensAtHelp.clear();
    categoriesAtHelp.clear();
    setHelpHook(recordHelp);
    printer_ = dir_.file("lp0");
    writeWholeFile(printer_, "");
    setenv("KESTROVA_LPT1", printer_.c_str(), 1);
    settings.plotterPort = 5;
    settings.headerFile[0] = settings.trailerFile[0] = '\0';
    settings.deleteWhenPlotting = 0;
  }
  void TearDown() override {
    setHelpHook(nullptr);
    clearScript();
    resetPortOutput();
    unsetenv("KESTROVA_LPT1");
    unsetenv("KESTROVA_COM1");
    settings = saved_;
  }
  std::string plot(const std::string& name, const std::string& text) {
    writeWholeFile(dir_.file(name), text);
    return dir_.file(name);
  }
  void setHeader(const std::string& path) {
    std::snprintf(settings.headerFile, sizeof settings.headerFile, "%s", path.c_str());
  }
  void setTrailer(const std::string& path) {
    std::snprintf(settings.trailerFile, sizeof settings.trailerFile, "%s", path.c_str());
  }

  test::TempDir dir_;
  std::string printer_;
  SettingsRecord saved_;
};

TEST_F(SendPlotTest, HeaderPlotAndTrailerGoOutInOrderWithTheBoxesOnTheFirstAndLast) {
  const std::string header = plot("init.hdr", "IN;");
  const std::string trailer = plot("end.trl", "PG;");
  const std::string path = plot("part7.plt", std::string(100, 'x'));
  setHeader(header);
  setTrailer(trailer);
  // F1 at the confirmation, Enter to start, a key dropped during the header,
  // F1 while the plot goes out, a key dropped during the trailer, F1 at the box.
  scriptKeys({kKeyF1, kKeyEnter, 'k', kKeyF1, 'j', kKeyF1});
  EXPECT_EQ(sendPlot(path, true, true), 1);
  EXPECT_EQ(readWholeFile(printer_), "IN;" + std::string(100, 'x') + "PG;");
  EXPECT_EQ(lastErrorCode(), -1);

  ASSERT_EQ(screensAtHelp.size(), 3u);
  // The confirmation names the header, the first file sent.
  EXPECT_TRUE(shows(screensAtHelp[0], "Ready to send ")) << screensAtHelp[0][11];
  EXPECT_TRUE(shows(screensAtHelp[0], "init.hdr"));
  EXPECT_TRUE(shows(screensAtHelp[0], ">>> Any key to start or ESC to abort <<<"));
  // While the plot goes out: its window with the bar. The key 'k' was dropped
  // during the header; F1 came after the first block of the 100-byte plot,
  // which fills 19 cells (at bytes 6, 11, ... 96), never the 20th.
  const std::vector<std::string>& sending = screensAtHelp[1];
  EXPECT_TRUE(shows(sending, "Sending: ")) << sending[9];
  EXPECT_TRUE(shows(sending, "part7.plt"));
  EXPECT_TRUE(shows(sending, ">>> Press Esc to abort sending file <<<"));
  const std::string bar = sending[13].substr(16 + 20, 20);
  EXPECT_EQ(bar, std::string(19, '\xDB') + '\xB0') << sending[13];
  EXPECT_EQ(categoriesAtHelp[1], kSendingHelpCategory);
  // The closing box belongs to the trailer, the last file.
  EXPECT_TRUE(shows(screensAtHelp[2], "Done sending: "));
  EXPECT_TRUE(shows(screensAtHelp[2], "end.trl"));
  EXPECT_EQ(categoriesAtHelp[2], kSendDoneHelpCategory);
  EXPECT_EQ(currentHelpCategory(), 0) << "the help category comes back";
}

TEST_F(SendPlotTest, OptimisePenTravelSendsTheOptimisedCopyUnderThePlotsName) {
  // Three strokes drawn far, near, far: the copy draws the near ones together.
  const std::string text = "IN;SP1;PU0,0;PD100,0;PU5000,5000;PD5100,5000;PU200,0;PD300,0;";
  const std::string path = plot("part7.plt", text);
  setenv("TMPDIR", dir_.path.c_str(), 1);
  lendSendPlotHelpers();
  setPenTravelSetting(kPenTravelOptimised);
  scriptKeys({kKeyF1, kKeyEnter, kKeyF1, kKeyF1});
  EXPECT_EQ(sendPlot(path, true, true), 1);
  setSendPlotHelpers({});
  unsetenv("TMPDIR");
  const std::string sent = readWholeFile(printer_);
  EXPECT_NE(sent, text);
  EXPECT_LT(sent.find("PA300,0"), sent.find("PA5000,5000")) << sent;
  ASSERT_EQ(screensAtHelp.size(), 3u);
  // The confirmation names the plot, with its line: pens, lengths, time.
  EXPECT_TRUE(shows(screensAtHelp[0], "Ready to send ")) << screensAtHelp[0][11];
  EXPECT_TRUE(shows(screensAtHelp[0], "part7.plt"));
  EXPECT_TRUE(shows(screensAtHelp[0], "1 pen, ")) << screensAtHelp[0][12];
  EXPECT_TRUE(shows(screensAtHelp[0], ">>> Any key to start or ESC to abort <<<"));
  EXPECT_TRUE(shows(screensAtHelp[1], "part7.plt")) << screensAtHelp[1][9];
  EXPECT_TRUE(shows(screensAtHelp[1], "Time left: ")) << screensAtHelp[1][14];
  EXPECT_TRUE(shows(screensAtHelp[2], "Done sending: "));
  EXPECT_TRUE(shows(screensAtHelp[2], "part7.plt"));
  // The copy is gone; the plot itself is as it was.
  EXPECT_EQ(test::filesIn(dir_.path).size(), 2u);  // lp0 and part7.plt
  EXPECT_EQ(readWholeFile(path), text);
}

TEST_F(SendPlotTest, EmptyPlotSendsNothingAndCountsAsSent) {
  const std::string path = plot("empty.plt", "");
  scriptKeys({kKeyEnter});
  EXPECT_EQ(sendPlot(path, true, true), 1);
  EXPECT_EQ(readWholeFile(printer_), "");
  EXPECT_GE(bellCount(), 1) << "the closing box rings";
}

TEST_F(SendPlotTest, EscAtThePromptOrWhileThePlotGoesOutSendsNoTrailerAndDeletesNothing) {
  const std::string header = plot("init.hdr", "IN;");
  const std::string trailer = plot("end.trl", "PG;");
  const std::string path = plot("big.plt", std::string(10000, 'y'));
  setHeader(header);
  setTrailer(trailer);
  settings.deleteWhenPlotting = 1;

  scriptKeys({kKeyEsc});
  EXPECT_EQ(sendPlot(path, true, true), 0);
  EXPECT_EQ(readWholeFile(printer_), "");

  // Enter starts; 'x' is dropped while the header goes; Esc comes during the plot.
  scriptKeys({kKeyEnter, 'x', kKeyEsc});
  EXPECT_EQ(sendPlot(path, true, true), 0);
  const std::string out = readWholeFile(printer_);
  EXPECT_EQ(out.substr(0, 3), "IN;");
  EXPECT_LT(out.size(), 3u + 10000u);
  EXPECT_EQ(out.find("PG;"), std::string::npos);
  EXPECT_TRUE(test::fileExists(path));
  EXPECT_EQ(lastErrorCode(), -1) << "Esc is no error";
}

TEST_F(SendPlotTest, DeleteWhenPlottingRemovesThePlotButNeverTheHeaderOrTrailer) {
  const std::string header = plot("init.hdr", "IN;");
  const std::string path = plot("gone.plt", "PU;");
  setHeader(header);
  settings.deleteWhenPlotting = 1;
  EXPECT_EQ(sendPlot(path, false, false), 1);
  EXPECT_FALSE(test::fileExists(path));
  EXPECT_TRUE(test::fileExists(header));
  EXPECT_EQ(readWholeFile(printer_), "IN;PU;");
}

TEST_F(SendPlotTest, FailuresAreReportedWithTheirMessages) {
  // A missing plot.
  EXPECT_EQ(sendPlot(dir_.file("none.plt"), false, false), 0);
  EXPECT_EQ(lastErrorCode(), 0);
  EXPECT_NE(lastErrorText().find("Plot file not found: "), std::string::npos);

  // A header that is missing stops the sequence before the plot.
  const std::string path = plot("p.plt", "PU;");
  setHeader(dir_.file("no-header"));
  clearLastError();
  EXPECT_EQ(sendPlot(path, false, false), 0);
  EXPECT_EQ(lastErrorCode(), 0);
  EXPECT_EQ(readWholeFile(printer_), "");
  settings.headerFile[0] = '\0';

  // Ports that cannot be opened say which device and why, and no closing
  // box claims the plot was sent.
  setenv("KESTROVA_LPT1", dir_.file("no-dir/lp0").c_str(), 1);
  setenv("KESTROVA_COM1", dir_.file("ttyS9").c_str(), 1);
  for (int port : {5, 1}) {
    settings.plotterPort = static_cast<int16_t>(port);
    const std::string device = port == 5 ? dir_.file("no-dir/lp0") : dir_.file("ttyS9");
    clearLastError();
    const int bells = bellCount();
    EXPECT_EQ(sendPlot(path, false, true), 0);
    EXPECT_EQ(lastErrorCode(), kErrorCantOpenPort);
    EXPECT_EQ(lastErrorText(), std::string("Can't open ") + (port == 5 ? "LPT1" : "COM1") + " = " +
                                   device + ": No such file or directory (see kestrova --ports)");
    EXPECT_EQ(bellCount(), bells) << "a closing box after a failed open";
  }
  EXPECT_TRUE(test::fileExists(path));

  // A plot that opens but cannot be read is a failure with the reason, not
  // an empty plot sent.
  settings.plotterPort = 5;
  setenv("KESTROVA_LPT1", printer_.c_str(), 1);
  clearLastError();
  EXPECT_EQ(sendPlot("/proc/self/mem", false, true), 0);
  EXPECT_EQ(lastErrorCode(), kErrorPlotUnreadable);
  EXPECT_EQ(lastErrorText(), "Can't read plot file: /proc/self/mem \u2014 Input/output error");
  EXPECT_EQ(readWholeFile(printer_), "");
}

// A print server at the far end of a FIFO standing in for the parallel port:
// it takes a writer's close for the end of the job.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    mkfifo(path.c_str(), 0600);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        // Before the first writer a FIFO reports neither data nor hang-up.
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        got_.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  ~FifoReader() {
    job();
    if (fd_ >= 0) ::close(fd_);
  }
  // What arrived before the writer closed.
  const std::string& job() {
    if (thread_.joinable()) thread_.join();
    return got_;
  }

 private:
  int fd_ = -1;
  std::thread thread_;
  std::string got_;
};

TEST_F(SendPlotTest, TheParallelPortStaysOpenFromHeaderToTrailer) {
  const std::string fifo = dir_.file("lp-fifo");
  FifoReader server(fifo);
  setenv("KESTROVA_LPT1", fifo.c_str(), 1);
  // Each close of the port is a job's end to the far end: count them (with
  // the opens between, so that inotify cannot fold the closes into one).
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN | IN_CLOSE_WRITE), 0);
  setHeader(plot("init.hdr", "IN;"));
  setTrailer(plot("end.trl", "PG;"));
  EXPECT_EQ(sendPlot(plot("p.plt", "PU0,0;PD9,9;"), false, false), 1) << lastErrorText();
  EXPECT_EQ(server.job(), "IN;PU0,0;PD9,9;PG;");
  int closes = 0;
  alignas(struct inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (char* e = events; e < events + n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(e);
      if ((event->mask & IN_CLOSE_WRITE) != 0) ++closes;
      e += sizeof(struct inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(closes, 1) << "the port was closed between the files of one plot";
}

TEST_F(SendPlotTest, APlotterThatVanishesEndsTheSendAtOnceWithItsOwnMessage) {
  test::PlotterModel model;
  model.plotBytesPerSecond = 0;  // the buffer fills and XOFF holds the send
  test::SimulatedPlotter plotter(model);
  ASSERT_TRUE(plotter.ok());
  setenv("KESTROVA_COM1", plotter.slaveName().c_str(), 1);
  settings.plotterPort = 1;
  settings.plottingProtocol = kXonXoff;
  settings.plotterTimeout = 30;
  settings.baudRate = 115200;
  setTrailer(plot("end.trl", "PG;"));
  const std::string path = plot("long.plt", std::string(3000, 'z'));
  std::thread puller([&] {
    plotter.waitForArrived(700);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    plotter.vanish();
  });
  const int bells = bellCount();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sendPlot(path, false, true), 0);
  puller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(lastErrorCode(), kErrorPlotterDisconnected);
  EXPECT_EQ(lastErrorText(), "Plotter disconnected: COM1 = " + plotter.slaveName());
  EXPECT_EQ(bellCount(), bells) << "no closing box after the plotter went away";
  EXPECT_TRUE(test::fileExists(path));
}

TEST_F(SendPlotTest, APlotterThatHoldsTheLineTimesOutTheSendAndTheTrailerStaysBehind) {
  test::PlotterModel model;
  model.plotBytesPerSecond = 0;
  test::SimulatedPlotter plotter(model);
  ASSERT_TRUE(plotter.ok());
  setenv("KESTROVA_COM1", plotter.slaveName().c_str(), 1);
  settings.plotterPort = 1;
  settings.plottingProtocol = kXonXoff;
  settings.plotterTimeout = 1;
  settings.baudRate = 115200;
  const std::string trailer = plot("end.trl", "PG;");
  setTrailer(trailer);
  const std::string path = plot("long.plt", std::string(3000, 'z'));
  settings.deleteWhenPlotting = 1;
  EXPECT_EQ(sendPlot(path, false, false), 0);
  EXPECT_EQ(lastErrorCode(), 7);
  EXPECT_EQ(lastErrorText(), "Plotter timed out.");
  EXPECT_TRUE(test::fileExists(path));
  plotter.stop();
  EXPECT_EQ(plotter.overflows(), 0u);
  const std::vector<uint8_t> got = plotter.received();
  EXPECT_EQ(std::string(got.begin(), got.end()).find("PG;"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
