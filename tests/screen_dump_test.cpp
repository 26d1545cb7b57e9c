// The screen dump: the scale factors, KESTRV.PRN against checked-in bytes in
// both orientations, the progress box's corners, Esc, the paper colour, a
// port that cannot be opened and the print spooler's choice.

#include "display/screen_dump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/graphics/headless_presenter.h"
#include "platform/printkit/spooler.h"
#include "printer_decoders.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::readFileBytes;
using test::TempDir;

TEST(DumpScale, FactorsFromScreenAndPrinter) {
  struct Case {
    int maxX, maxY, xasp, yasp, h, v;
    double aspect;
    int orientation;
    int16_t horizontal, vertical;
  } cases[] = {
      {639, 479, 10000, 10000, 120, 72, 1.0, 0, 1464, 878},   // VGA, FX-85, portrait
      {639, 479, 10000, 10000, 120, 72, 1.0, 1, 1037, 1728},  // landscape
      {639, 479, 10000, 10000, 120, 72, 2.0, 0, 1464, 1757},  // Printer Aspect Ratio 2
      {639, 479, 10000, 10000, 120, 72, 2.0, 1, 1037, 3457},
      {1023, 767, 10000, 10000, 300, 300, 1.0, 0, 2287, 2287},
      {639, 349, 10000, 13750, 120, 72, 1.0, 0, 1464, 1208},  // tall pixels
      {639, 479, 10000, 10000, 32000, 72, 1.0, 0, 32767, 878},  // cut, not wrapped
      {639, 479, 10000, 10000, -120, 72, 1.0, 0, 0, 878},
  };
  for (const Case& c : cases) {
    DumpScale s = dumpScaleFactors(c.maxX, c.maxY, c.xasp, c.yasp, c.h, c.v, c.aspect,
                                   c.orientation);
    EXPECT_EQ(s.horizontal, c.horizontal) << c.maxX << "x" << c.maxY << " " << c.h << "x" << c.v
                                          << " aspect " << c.aspect << " orientation "
                                          << c.orientation;
    EXPECT_EQ(s.vertical, c.vertical) << c.maxX << "x" << c.maxY << " " << c.h << "x" << c.v
                                      << " aspect " << c.aspect << " orientation "
                                      << c.orientation;
  }
}

TEST(DumpScale, DeviceNames) {
  const char* want[] = {"LPT1", "LPT2", "COM1", "COM2", "COM3", "COM4", "KESTRV.PRN", "", ""};
  for (int port = 0; port < 9; ++port) EXPECT_EQ(printerDeviceName(port), want[port]) << port;
  EXPECT_EQ(printerDeviceName(-1), "");
}

class ScreenDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    ASSERT_FALSE(dir_.path.empty());
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    fb_.open(GraphicsMode::kVga);
    drawFixture();
    clearGraphicsScript();
    clearLastError();
  }
  void TearDown() override {
    settings = saved_;
    clearGraphicsScript();
    EXPECT_EQ(chdir(cwd_), 0);
  }

  // A few shapes no shift or turn leaves unchanged, drawn with bars and
  // pixels only.
  void drawFixture(int background = 0) {
    fb_.setFillColor(background);
    fb_.bar(0, 0, fb_.maxX(), fb_.maxY());
    fb_.setFillColor(15);
    fb_.bar(20, 20, 219, 59);
    fb_.bar(600, 10, 603, 469);
    fb_.setFillColor(4);
    fb_.bar(300, 200, 339, 449);
    for (int i = 0; i < 400; ++i) fb_.putPixel(100 + i, 60 + i, 2);
    fb_.putPixel(0, 0, 7);
    fb_.putPixel(fb_.maxX(), fb_.maxY(), 7);
  }

  std::vector<uint8_t> pixels() const {
    return {fb_.pixels(), fb_.pixels() + static_cast<size_t>(fb_.width()) * fb_.height()};
  }

  bool dump(int port, int orientation, Presenter* presenter = nullptr) {
    return dumpScreenOn(fb_, presenter, [this] { closed_ = true; }, port, orientation);
  }

  SettingsRecord saved_;
  TempDir dir_{"kestrova_dump"};
  char cwd_[4096];
  Framebuffer fb_;
  bool closed_ = false;
};

// The expected bytes stand in tests/data/print; KESTROVA_UPDATE_GOLDEN=1
// writes them afresh from this run.
void compareWithGolden(const std::string& produced, const std::string& name) {
  const std::string golden = std::string(KESTROVA_TEST_DATA) + "/print/" + name;
  const char* update = std::getenv("KESTROVA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1")
    test::writeWholeFile(golden, test::readWholeFile(produced));
  const std::vector<uint8_t> want = readFileBytes(golden);
  ASSERT_FALSE(want.empty()) << golden;
  EXPECT_TRUE(readFileBytes(produced) == want) << produced << " differs from " << golden;
}

TEST_F(ScreenDumpTest, FileDumpMatchesTheCheckedInBytes) {
  settings.printerPort = kPrinterPortFile;
  test::writeWholeFile("KESTRV.PRN", "an earlier dump");
  const std::vector<uint8_t> before = pixels();
  ASSERT_TRUE(dump(kPrinterPortFile, 0));
  EXPECT_FALSE(closed_);
  EXPECT_EQ(pixels(), before);
  compareWithGolden(dir_.file("KESTRV.PRN"), "fx85_portrait.prn");
  ASSERT_TRUE(dump(kPrinterPortFile, 1));
  EXPECT_EQ(pixels(), before);
  compareWithGolden(dir_.file("KESTRV.PRN"), "fx85_landscape.prn");
  EXPECT_EQ(test::filesIn(dir_.path), std::vector<std::string>{"KESTRV.PRN"});

  // Read back, the portrait dump is the screen at 1464 x 878 thousandths.
  ASSERT_TRUE(dump(kPrinterPortFile, 0));
  test::DotPage page = test::decodeEscP(readFileBytes("KESTRV.PRN"), 72, 216);
  EXPECT_TRUE(page.at(880, 100));   // the bar at x 600..603
  EXPECT_FALSE(page.at(884, 100));  // x 604
  EXPECT_TRUE(page.at(20 * 1464 / 1000 + 1, 20 * 878 / 1000 + 1));
  EXPECT_FALSE(page.at(19 * 1464 / 1000, 19 * 878 / 1000));
  EXPECT_TRUE(page.at(0, 0));
}

TEST_F(ScreenDumpTest, ProgressBoxMovesCornersAtHalfWay) {
  const std::vector<uint8_t> before = pixels();
  fb_.setFillColor(0);
  DumpProgressBox box(fb_, nullptr);
  EXPECT_EQ(box.width, 120);
  auto region = [&](const std::vector<uint8_t>& p, int left, int top, int right, int bottom) {
    std::vector<uint8_t> r;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) r.push_back(p[static_cast<size_t>(y) * 640 + x]);
    return r;
  };
  const int l = 639 - 121, t = 479 - 23;
  EXPECT_EQ(box.update(30, 100), 0);
  EXPECT_NE(region(pixels(), l, t, 639, 479), region(before, l, t, 639, 479));
  EXPECT_EQ(region(pixels(), 0, 0, 121, 23), region(before, 0, 0, 121, 23));
  box.update(50, 100);
  EXPECT_EQ(region(pixels(), l, t, 639, 479), region(before, l, t, 639, 479));
  EXPECT_NE(region(pixels(), 0, 0, 121, 23), region(before, 0, 0, 121, 23));
  box.update(99, 100);
  box.restore();
  EXPECT_EQ(pixels(), before);
}

TEST_F(ScreenDumpTest, EscAtThirtyPercentKeepsTheEarlierDumpAndThePicture) {
  test::writeWholeFile("KESTRV.PRN", "an earlier dump");
  auto presenter = openHeadlessPresenter(fb_);
  // 53 bands: the callback after band 16 (30 percent) meets the Esc.
  scriptGraphicsTypeAhead({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',
                           'o', 'p', 27, 'q'});
  const std::vector<uint8_t> before = pixels();
  ASSERT_TRUE(dump(kPrinterPortFile, 0, presenter.get()));
  EXPECT_EQ(pixels(), before);
  EXPECT_EQ(test::readWholeFile("KESTRV.PRN"), "an earlier dump");
  EXPECT_TRUE(presenter->keyWaiting());  // the dump took no key after the Esc
  EXPECT_EQ(presenter->pollKey(), 'q');
}

TEST_F(ScreenDumpTest, BlueBackgroundPrintsAsPaper) {
  settings.graphicsBackground = 5;  // Blue, colour 9
  drawFixture(9);
  ASSERT_TRUE(dump(kPrinterPortFile, 0));
  test::DotPage blue = test::decodeEscP(readFileBytes("KESTRV.PRN"), 72, 216);
  settings.graphicsBackground = 0;
  drawFixture(0);
  ASSERT_TRUE(dump(kPrinterPortFile, 0));
  test::DotPage black = test::decodeEscP(readFileBytes("KESTRV.PRN"), 72, 216);
  EXPECT_EQ(blue.dots, black.dots);
  EXPECT_FALSE(blue.at(5, 300));
}

TEST_F(ScreenDumpTest, AGraphicsBackgroundOutsideTheListIsBlackOnScreenAndPaperInTheDump) {
  drawFixture(0);
  ASSERT_TRUE(dump(kPrinterPortFile, 0));
  const test::DotPage black = test::decodeEscP(readFileBytes("KESTRV.PRN"), 72, 216);
  for (int16_t index : {16, 17, -3}) {
    settings.graphicsBackground = index;
    EXPECT_EQ(graphicsBackgroundColour(), 0) << index;  // what the screen clears to
    ASSERT_TRUE(dump(kPrinterPortFile, 0));
    EXPECT_EQ(test::decodeEscP(readFileBytes("KESTRV.PRN"), 72, 216).dots, black.dots) << index;
  }
}

struct FakeSpooler : SpoolerService {
  bool up = true;
  bool takes = true;
  std::vector<std::string> queues;
  int submitted = 0;
  bool reachable(const std::string& q) override {
    queues.push_back(q);
    return up;
  }
  bool submit(const std::string& q, const std::string&, int) override {
    queues.push_back(q);
    ++submitted;
    return takes;
  }
};

TEST_F(ScreenDumpTest, FailuresAfterTheOpenAreReportedAndThePictureStays) {
  // A printer on a pseudo-terminal that nobody reads: it stalls.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pty = ptsname(master);
  setenv("KESTROVA_COM1", pty.c_str(), 1);
  setenv("KESTROVA_LPT1", "/dev/full", 1);
  settings.plotterTimeout = 1;
  FakeSpooler refusing;
  refusing.takes = false;
  SpoolerService* old = setSpoolerService(&refusing);
  setenv("KESTROVA_PRINTER", "plotroom", 1);
  ASSERT_EQ(mkdir(dir_.file("KESTRV.PRN").c_str(), 0755), 0);
  // LPT2 a FIFO whose reader hangs up after a little, as a print server that
  // rejects the job: EPIPE (SIGPIPE is ignored, as the program does at start).
  const std::string fifo = dir_.file("lp-fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("KESTROVA_LPT2", fifo.c_str(), 1);
  void (*sigpipe)(int) = signal(SIGPIPE, SIG_IGN);
  std::thread server;
  const auto serveBriefly = [&] {
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    server = std::thread([reader] {
      struct pollfd p = {reader, POLLIN, 0};
      char buffer[64];
      if (poll(&p, 1, 20000) > 0) (void)read(reader, buffer, sizeof buffer);
      close(reader);
    });
  };
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string keptTmpdir = tmpdir != nullptr ? tmpdir : "";
  struct Case {
    int port;
    std::function<void()> before;
    std::string says;
  } cases[] = {
      {kPrinterPortFile, nullptr, "KESTRV.PRN: Is a directory"},
      {0, nullptr, "LPT1 = /dev/full: No space left on device"},
      {1,
       [&] {
         settings.printerAspect = 4.0;  // more than the FIFO holds
         serveBriefly();
       },
       "LPT2 = " + fifo + ": Broken pipe"},
      {kPrinterPortSpooler, nullptr, "queue plotroom did not take the print"},
      {kPrinterPortSpooler, [&] { setenv("TMPDIR", dir_.file("no-such-tmp").c_str(), 1); },
       "the image for the print spooler could not be written"},
      // A long print, more than the line holds.
      {2, [&] { settings.printerAspect = 4.0; }, "COM1 = " + pty + ": the printer took nothing for 1 s"},
  };
  const std::vector<uint8_t> before = pixels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    clearLastError();
    closed_ = false;
    if (c.before) c.before();
    EXPECT_TRUE(dump(c.port, 0));
    if (server.joinable()) server.join();
    settings.printerAspect = saved_.printerAspect;
    if (keptTmpdir.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", keptTmpdir.c_str(), 1);
    EXPECT_FALSE(closed_);
    EXPECT_EQ(lastErrorCode(), kErrorPrinting);
    EXPECT_EQ(lastErrorText(), "Error printing: " + c.says);
    EXPECT_EQ(pixels(), before);
  }
  setSpoolerService(old);
  signal(SIGPIPE, sigpipe);
  unsetenv("KESTROVA_PRINTER");
  unsetenv("KESTROVA_COM1");
  unsetenv("KESTROVA_LPT1");
  unsetenv("KESTROVA_LPT2");
  close(master);
}

TEST_F(ScreenDumpTest, PortThatCannotBeOpenedClosesTheGraphicsWithMessage22) {
  setenv("KESTROVA_LPT1", dir_.file("no-such-lp").c_str(), 1);
  setenv("KESTROVA_COM2", dir_.file("no-such-tty").c_str(), 1);
  for (int port : {0, 3, 9, -1}) {
    closed_ = false;
    clearLastError();
    EXPECT_FALSE(dump(port, 0)) << port;
    EXPECT_TRUE(closed_) << port;
    EXPECT_EQ(lastErrorCode(), 22) << port;
    EXPECT_EQ(lastErrorText(), "Can't open printer.  Online?") << port;
  }
  unsetenv("KESTROVA_LPT1");
  unsetenv("KESTROVA_COM2");
  EXPECT_TRUE(test::filesIn(dir_.path).empty());
}

TEST_F(ScreenDumpTest, PortsTakeTheSameBytesAsTheFile) {
  ASSERT_TRUE(dump(kPrinterPortFile, 0));
  const std::vector<uint8_t> file = readFileBytes("KESTRV.PRN");
  // LPT2 on a device node stand-in: a file that exists is written in place.
  test::writeWholeFile(dir_.file("lp1"), "");
  setenv("KESTROVA_LPT2", dir_.file("lp1").c_str(), 1);
  ASSERT_TRUE(dump(1, 0));
  unsetenv("KESTROVA_LPT2");
  EXPECT_TRUE(readFileBytes(dir_.file("lp1")) == file);

  // COM1 on a pseudo-terminal, read as the printer would.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  setenv("KESTROVA_COM1", ptsname(master), 1);
  std::vector<uint8_t> got;
  std::thread reader([&] {
    uint8_t buf[4096];
    while (got.size() < file.size()) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
  });
  EXPECT_TRUE(dump(2, 0));
  reader.join();
  unsetenv("KESTROVA_COM1");
  close(master);
  EXPECT_TRUE(got == file) << got.size() << " bytes of " << file.size();
}


TEST_F(ScreenDumpTest, SpoolerChoiceUsesTheQueueTheEnvironmentNames) {
  FakeSpooler fake;
  SpoolerService* old = setSpoolerService(&fake);
  setenv("KESTROVA_PRINTER", "plotroom", 1);
  EXPECT_TRUE(dump(kPrinterPortSpooler, 0));
  unsetenv("KESTROVA_PRINTER");
  EXPECT_TRUE(dump(kPrinterPortSpooler, 1));
  EXPECT_EQ(fake.queues, (std::vector<std::string>{"plotroom", "plotroom", "", ""}));
  EXPECT_EQ(fake.submitted, 2);
  fake.up = false;
  EXPECT_FALSE(dump(kPrinterPortSpooler, 0));
  EXPECT_EQ(lastErrorCode(), 22);
  EXPECT_TRUE(closed_);
  setSpoolerService(old);
  EXPECT_TRUE(test::filesIn(dir_.path).empty());
}

}  // namespace
}  // namespace kestrova
