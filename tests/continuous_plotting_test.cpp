#include "plotter/continuous_plotting.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "plotter/port_output.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::fileExists;
using test::filesIn;
using test::readWholeFile;
using test::writeWholeFile;

std::atomic<bool> escPressed{false};
int escWhenPressed() {
  return escPressed ? kKeyEsc : 0;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Polls until `done` holds; false after `timeoutMs`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

double cpuSeconds(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void appendPiece(const std::string& path, const std::string& piece) {
  FILE* f = std::fopen(path.c_str(), "ab");
  std::fwrite(piece.data(), 1, piece.size(), f);
  std::fclose(f);
}

// The plotter is LPT1, a plain file that collects what is sent.
class ContinuousPlottingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    startHeadlessScreen();
    resetPortOutput();
    clearLastError();
    escPressed = false;
    setWatchKeySource(escWhenPressed);
    watched_ = dir_.file("spool") + "/";
    mkdir(watched_.c_str(), 0755);
    printer_ = dir_.file("lp0");
    writeWholeFile(printer_, "");
    setenv("KESTROVA_LPT1", printer_.c_str(), 1);
    settings.plotterPort = 5;
    settings.headerFile[0] = settings.trailerFile[0] = '\0';
    settings.deleteWhenPlotting = 0;
    settings.continuousDelete = 0;
  }
  void TearDown() override {
    setWatchKeySource(nullptr);
    clearScript();
    unsetenv("KESTROVA_LPT1");
    settings = saved_;
  }
  std::string sent() { return readWholeFile(printer_); }

  test::TempDir dir_;
  std::string watched_, printer_;
  SettingsRecord saved_;
};

TEST_F(ContinuousPlottingTest, SendsEachCompleteFileOnceAndSkipsWhatItMust) {
  for (bool inotify : {true, false}) {
    SCOPED_TRACE(inotify ? "with inotify" : "rescans only");
    writeWholeFile(printer_, "");
    for (const std::string& name : filesIn(watched_)) unlink((watched_ + name).c_str());
    escPressed = false;
    // There at the start: sent. A "$" extension and a read-only file: never.
    writeWholeFile(watched_ + "first.plt", "FIRST;");
    writeWholeFile(watched_ + "NOTE.$AB", "NOTE;");
    writeWholeFile(watched_ + "ro.plt", "READONLY;", 0444);
    double idleCpu = -1;
    clockid_t watchClock;
    pthread_getcpuclockid(pthread_self(), &watchClock);

    std::thread writer([&] {
      // Written slowly in pieces, closed between them: sent once, whole.
      const std::string slow = watched_ + "slow.plt";
      for (const char* piece : {"S1;", "S2;", "S3;", "S4;"}) {
        appendPiece(slow, piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      // Moved in from elsewhere once complete.
      writeWholeFile(dir_.file("moved.tmp"), "MOVED;");
      rename(dir_.file("moved.tmp").c_str(), (watched_ + "moved.plt").c_str());
      waitUntil([&] { return occurrences(sent(), "MOVED;") > 0 && occurrences(sent(), "S4;") > 0; });
      // Idle: the renamed files lie there and nothing is sent again.
      const double before = cpuSeconds(watchClock);
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      idleCpu = cpuSeconds(watchClock) - before;
      escPressed = true;
    });
    watchDirectory(watched_, false, false, inotify);
    writer.join();

    const std::string out = sent();
    EXPECT_EQ(occurrences(out, "FIRST;"), 1u) << out;
    EXPECT_EQ(occurrences(out, "S1;S2;S3;S4;"), 1u) << out;
    EXPECT_EQ(occurrences(out, "S1;"), 1u) << out;
    EXPECT_EQ(occurrences(out, "MOVED;"), 1u) << out;
    EXPECT_EQ(out.find("NOTE;"), std::string::npos);
    EXPECT_EQ(out.find("READONLY;"), std::string::npos);
    EXPECT_EQ(filesIn(watched_), (std::vector<std::string>{"NOTE.$AB", "first.$$$", "moved.$$$",
                                                            "ro.plt", "slow.$$$"}));
    EXPECT_EQ(lastErrorCode(), -1) << lastErrorText();
    // A sanity bound, far above what the watch costs: 0.1 s of CPU per 10 s.
    EXPECT_LT(idleCpu, 0.025) << "CPU seconds in 2.5 s of watching";
    EXPECT_GE(idleCpu, 0.0);
  }
}

TEST_F(ContinuousPlottingTest, DeleteModeAndDeleteWhenPlottingCarryOnAfterEachPlot) {
  settings.continuousDelete = 1;
  settings.deleteWhenPlotting = 1;  // the file is gone before the watch disposes of it
  writeWholeFile(watched_ + "one.plt", "ONE;");
  std::thread writer([&] {
    waitUntil([&] { return occurrences(sent(), "ONE;") > 0; });
    writeWholeFile(watched_ + "two.plt", "TWO;");
    waitUntil([&] { return occurrences(sent(), "TWO;") > 0 && !fileExists(watched_ + "two.plt"); });
    escPressed = true;
  });
  watchDirectory(watched_, false, false);
  writer.join();
  EXPECT_EQ(sent(), "ONE;TWO;");
  EXPECT_TRUE(filesIn(watched_).empty());
  EXPECT_EQ(lastErrorCode(), -1) << lastErrorText();
}

TEST_F(ContinuousPlottingTest, APlotThatDoesNotGoOutEndsTheWatchAndStaysWhereItIs) {
  writeWholeFile(watched_ + "stuck.plt", "STUCK;");
  setenv("KESTROVA_LPT1", dir_.file("no-dir/lp0").c_str(), 1);
  watchDirectory(watched_, false, false);  // ends by itself, without Esc
  EXPECT_EQ(lastErrorCode(), kErrorCantOpenPort);
  EXPECT_TRUE(fileExists(watched_ + "stuck.plt"));

  clearLastError();
  watchDirectory(dir_.file("no-such-dir/"), false, false);
  EXPECT_EQ(lastErrorCode(), 24);
  EXPECT_NE(lastErrorText().find("Directory name invalid: "), std::string::npos);
}

// What the screen showed when F1 was pressed in the dialog.
std::vector<std::string> screenAtHelp;
int categoryAtHelp = -1;
void recordHelp() {
  screenAtHelp = test::screenRows();
  categoryAtHelp = currentHelpCategory();
}

void scriptText(const std::string& text) {
  for (char c : text) scriptKeys({static_cast<unsigned char>(c)});
}

TEST_F(ContinuousPlottingTest, SetupDialogTakesThePathAsTypedAndWarnsInDeleteMode) {
  setHelpHook(recordHelp);
  resetHelpContext();
  setHelpCategory(1);
  settings.continuousDelete = 1;
  // The path typed without its separator; F1 at the warning, then N.
  const std::string typed = dir_.file("Spool");
  mkdir(typed.c_str(), 0755);
  scriptText(typed);
  scriptKeys({kKeyEnter, kKeyF1, 'n'});
  continuousPlotting();
  setHelpHook(nullptr);
  EXPECT_EQ(std::string(defaultDirectory), typed + "/") << "kept as typed, with its separator";
  ASSERT_FALSE(screenAtHelp.empty());
  EXPECT_NE(screenAtHelp[5].find(" Continuous Plotting Setup "), std::string::npos);
  EXPECT_NE(screenAtHelp[9].find("Warning! "), std::string::npos);
  EXPECT_NE(screenAtHelp[11].find("will be deleted after plotting!!!  Yes, deleted!"),
            std::string::npos);
  EXPECT_NE(screenAtHelp[13].find("Do you wish to continue [Y/N]? "), std::string::npos);
  EXPECT_EQ(categoryAtHelp, kContinuousSetupHelpCategory);
  EXPECT_EQ(currentHelpCategory(), 1);

  // Rename mode: the three questions, then the watch (left at once with Esc).
  settings.continuousDelete = 0;
  escPressed = true;
  scriptKeys({kKeyEnter, 'y', 'n', 'n'});
  writeWholeFile(typed + "/a.plt", "A;");
  continuousPlotting();
  EXPECT_EQ(currentHelpCategory(), 1);
  EXPECT_EQ(sent(), "") << "Esc while watching leaves before anything settled";
  EXPECT_EQ(scriptLength(), 0u);
}

}  // namespace
}  // namespace kestrova
