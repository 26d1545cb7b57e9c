#include "plotter/port_output.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <linux/lp.h>
#include <stdlib.h>
#include <termios.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <sstream>
#include <random>
#include <thread>
#include <vector>

#include "core/settings_record.h"
#include "platform/ports/device_list.h"
#include "platform/ports/port_names.h"
#include "platform/ports/serial_line.h"
#include "platform/system/tick_clock.h"
#include "plotter_simulator.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::PlotterModel;
using test::SimulatedPlotter;

std::vector<uint8_t> randomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

// Sends everything through the open port; the first failure, or kPutSent.
int sendAll(const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    size_t sent = 0;
    const int result = putBytesToPlotterPort(data.data() + done, data.size() - done, sent);
    done += sent;
    if (result != kPutSent) return result;
  }
  return kPutSent;
}

bool sameTermios(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class PortOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    resetPortOutput();
    settings.plotterPort = 1;
    settings.baudRate = 115200;
    settings.dataBits = 8;
    settings.parity = 0;
    settings.stopBits = 1;
    settings.plotterTimeout = 10;
    settings.plottingProtocol = kXonXoff;
  }
  void TearDown() override {
    resetPortOutput();
    setModemLinesSource(nullptr);
    unsetenv("KESTROVA_COM1");
    unsetenv("KESTROVA_LPT1");
    settings = saved_;
  }
  void useLine(SimulatedPlotter& plotter) {
    ASSERT_TRUE(plotter.ok());
    setenv("KESTROVA_COM1", plotter.slaveName().c_str(), 1);
  }

  SettingsRecord saved_;
};

TEST_F(PortOutputTest, XonXoffCarriesAPlotTenTimesWholeAndInOrderWithoutOverflow) {
  // The line is faster than the plotter, so the plotter's buffer fills and
  // XOFF holds the sender thousands of times.
  PlotterModel model;
  model.answersStatus = false;  // random bytes: no status instructions for it to answer
  // A pseudo-terminal's own delays grow with the machine's load (and the
  // simulator's with the sanitizers); at this speed the 224 bytes after XOFF
  // are 39 ms of them, which even a loaded machine under ASan keeps to.
  // bench/plotter_bench.cpp sends megabytes, faster.
  model.plotBytesPerSecond = 4'000;
  SimulatedPlotter plotter(model);
  useLine(plotter);
  settings.baudRate = 57600;
  const std::vector<uint8_t> data = randomBytes(8 * 1024, 7);
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    plotter.clearReceived();
    const uint64_t before = plotter.arrived();
    ASSERT_EQ(openPlotterPort(), 1) << portOpenFailure();
    ASSERT_EQ(sendAll(data), kPutSent);
    ASSERT_EQ(closePlotterPort(), kPutSent);
    ASSERT_TRUE(plotter.waitForArrived(before + data.size()))
        << plotter.arrived() - before << " arrived, " << plotter.overflows() << " overflows, "
        << plotter.xoffsSent() << " XOFFs";
    ASSERT_EQ(plotter.overflows(), 0u);
    ASSERT_TRUE(plotter.received() == data) << "the bytes arrived changed or out of order";
  }
  EXPECT_GT(plotter.xoffsSent(), 30u) << "the plotter never held the line: the test proves nothing";
}

TEST_F(PortOutputTest, BlindSendOverflowsASlowPlotterThatTheHandshakeWouldHaveHeld) {
  PlotterModel model;
  model.answersStatus = false;  // random bytes: no status instructions for it to answer
  model.plotBytesPerSecond = 20'000;
  SimulatedPlotter plotter(model);
  useLine(plotter);
  settings.plottingProtocol = kBlindSend;
  settings.baudRate = 4'000'000;  // a line faster than the plotter: Blind Send keeps the line's pace
  const std::vector<uint8_t> data = randomBytes(64 * 1024, 3);
  ASSERT_EQ(openPlotterPort(), 1);
  ASSERT_EQ(sendAll(data), kPutSent);
  closePlotterPort();
  plotter.stop();
  EXPECT_GT(plotter.overflows(), 0u);
}

TEST_F(PortOutputTest, BlindSendAndBufferQueryKeepWithinTwentyMillisecondsOfTheLine) {
  // A plotter that takes everything at once, behind no line: nothing but the
  // program's own pacing keeps it from writing the whole plot into the
  // pseudo-terminal at once (and a stop from overshooting by all of it).
  for (const int protocol : {kBlindSend, kBufferQuery}) {
    SCOPED_TRACE(protocol);
    PlotterModel model;
    model.answersStatus = false;  // random bytes: no status instructions for it to answer
    model.bufferSize = size_t{1} << 30;
    model.plotBytesPerSecond = 1e9;
    model.xonXoff = false;
    model.answersQuery = protocol == kBufferQuery;
    SimulatedPlotter plotter(model);
    useLine(plotter);
    settings.plottingProtocol = static_cast<int16_t>(protocol);
    settings.baudRate = 460800;
    const int64_t characterNs = 10'000'000'000 / 460800;
    const int64_t burst = 20'000'000 / characterNs;
    std::vector<uint8_t> data = randomBytes(11520, 5);  // a quarter of a second of line
    for (uint8_t& b : data)
      if (b == 27) b = 26;  // no escape sequences of its own in the plot
    const auto elapsedNs = [start = std::chrono::steady_clock::now()] {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
    };
    ASSERT_EQ(openPlotterPort(), 1);
    size_t done = 0;
    int64_t mostAhead = 0;
    while (done < data.size()) {
      size_t sent = 0;
      ASSERT_EQ(putBytesToPlotterPort(data.data() + done, data.size() - done, sent), kPutSent);
      done += sent;
      mostAhead = std::max<int64_t>(mostAhead, static_cast<int64_t>(done) - elapsedNs() / characterNs);
    }
    const int64_t sendNs = elapsedNs();
    ASSERT_EQ(closePlotterPort(), kPutSent);
    ASSERT_TRUE(plotter.waitForArrived(data.size()));
    EXPECT_TRUE(plotter.received() == data);
    EXPECT_LE(mostAhead, burst + 16);
    EXPECT_GE(sendNs, static_cast<int64_t>(data.size()) * characterNs - 25'000'000);
  }
}

TEST_F(PortOutputTest, BufferQuerySendsNoMoreThanThePlotterReportsFree) {
  PlotterModel model;
  model.answersStatus = false;  // random bytes: no status instructions for it to answer
  model.plotBytesPerSecond = 200'000;
  model.xonXoff = false;  // an adapter that loses XON and XOFF
  model.answersQuery = true;
  SimulatedPlotter plotter(model);
  useLine(plotter);
  settings.plottingProtocol = kBufferQuery;
  settings.baudRate = 4'000'000;
  std::vector<uint8_t> data = randomBytes(256 * 1024, 11);
  for (uint8_t& b : data)
    if (b == 27) b = 26;  // no escape sequences of its own in the plot
  ASSERT_EQ(openPlotterPort(), 1);
  ASSERT_EQ(sendAll(data), kPutSent);
  ASSERT_EQ(closePlotterPort(), kPutSent);
  ASSERT_TRUE(plotter.waitForArrived(data.size()));
  EXPECT_EQ(plotter.overflows(), 0u);
  EXPECT_GT(plotter.queries(), 100u);
  EXPECT_TRUE(plotter.received() == data);
}

TEST_F(PortOutputTest, BufferQueryTakesOnlyTheFramedReplyAndAsksAgainWhenItIsSpoilt) {
  struct Case {
    const char* what;
    std::string noise, garble;
  };
  // A digit out of turn before the reply would grant thousands of bytes.
  const Case cases[] = {{"a digit while the sender waits", "7", ""},
                        {"text and a stray terminator", "OK\r\n12", ""},
                        {"a reply with junk in front", "", "9?"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetPortOutput();
    PlotterModel model;
    model.answersStatus = false;  // random bytes: no status instructions for it to answer
    model.plotBytesPerSecond = 20'000;  // slow: many replies of no free space
    model.xonXoff = false;
    model.answersQuery = true;
    model.noiseAfterFullReply = c.noise;
    model.garbleEveryTenthReply = c.garble;
    SimulatedPlotter plotter(model);
    useLine(plotter);
    settings.plottingProtocol = kBufferQuery;
    settings.baudRate = 4'000'000;
    std::vector<uint8_t> data = randomBytes(12 * 1024, 5);
    for (uint8_t& b : data)
      if (b == 27) b = 26;
    ASSERT_EQ(openPlotterPort(), 1);
    ASSERT_EQ(sendAll(data), kPutSent);
    ASSERT_EQ(closePlotterPort(), kPutSent);
    ASSERT_TRUE(plotter.waitForArrived(data.size()));
    plotter.stop();
    EXPECT_EQ(plotter.overflows(), 0u);
    EXPECT_TRUE(plotter.received() == data);
  }
}

// Modem lines for a pseudo-terminal, which has none.
struct FakeModemLines : ModemLines {
  std::atomic<int> bits{0};
  bool read(int, int& out) override {
    out = bits;
    return true;
  }
};

TEST_F(PortOutputTest, LineProtocolsHoldEachByteWhileTheirLineIsLowAndTimeOutAfterTheTicks) {
  struct Case {
    int protocol;
    int line;
  };
  const Case cases[] = {{kCtsHigh, kModemCts}, {kDsrHigh, kModemDsr}, {kDcdHigh, kModemDcd}};
  for (const Case& c : cases) {
    SCOPED_TRACE("protocol " + std::to_string(c.protocol));
    resetPortOutput();
    SimulatedPlotter plotter;
    useLine(plotter);
    FakeModemLines modem;
    setModemLinesSource(&modem);
    settings.plottingProtocol = static_cast<int16_t>(c.protocol);
    settings.plotterTimeout = 1;
    // The other two lines high do not let the byte go.
    modem.bits = (kModemCts | kModemDsr | kModemDcd) & ~c.line;
    ASSERT_EQ(openPlotterPort(), 1);
    std::atomic<uint64_t> arrivedWhileLow{99};
    std::thread raiser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      arrivedWhileLow = plotter.arrived();
      modem.bits = modem.bits | c.line;
    });
    EXPECT_EQ(putToPlotterPort('A'), kPutSent);
    raiser.join();
    EXPECT_EQ(arrivedWhileLow, 0u);
    EXPECT_TRUE(plotter.waitForArrived(1));

    modem.bits = modem.bits & ~c.line;
    const uint64_t start = clockTicks();
    EXPECT_EQ(putToPlotterPort('B'), kPutTimedOut);
    EXPECT_GE(clockTicks() - start, static_cast<uint64_t>(timeoutTicks(1)) - 1);
    closePlotterPort();
    plotter.stop();
    EXPECT_EQ(plotter.arrived(), 1u);
  }
}

TEST_F(PortOutputTest, XoffWithoutXonTimesOutAfterTheTicksAndTheLineIsPutBack) {
  PlotterModel model;
  model.plotBytesPerSecond = 0;  // a plotter that never takes its pen off the buffer
  SimulatedPlotter plotter(model);
  useLine(plotter);
  settings.plotterTimeout = 1;
  settings.dataBits = 7;
  settings.parity = 3;
  settings.baudRate = 9600;
  struct termios before;
  ASSERT_EQ(tcgetattr(plotter.slaveFd(), &before), 0);

  ASSERT_EQ(openPlotterPort(), 1);
  struct termios during;
  ASSERT_EQ(tcgetattr(plotter.slaveFd(), &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  // A pseudo-terminal stops its output on XOFF as a UART's driver does: the
  // kernel holds the line, with the plotter's own characters.
  EXPECT_EQ(during.c_iflag & (IXON | IXOFF | IXANY), tcflag_t{IXON}) << "the kernel holds the line on XOFF";
  EXPECT_EQ(during.c_cc[VSTOP], 19);
  EXPECT_EQ(during.c_cc[VSTART], 17);
  EXPECT_NE(during.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(cfgetospeed(&during), speed_t{B9600});

  const std::vector<uint8_t> data(2000, 'x');
  const uint64_t start = clockTicks();
  size_t done = 0;
  int result = kPutSent;
  while (result == kPutSent && done < data.size()) {
    size_t sent = 0;
    result = putBytesToPlotterPort(data.data() + done, data.size() - done, sent);
    done += sent;
  }
  EXPECT_EQ(result, kPutTimedOut);
  EXPECT_TRUE(plotterHeld());
  EXPECT_GE(clockTicks() - start, static_cast<uint64_t>(timeoutTicks(1)) - 1);
  EXPECT_EQ(plotter.overflows(), 0u);
  EXPECT_LT(done, 1024u);
  closePlotterPort();
  struct termios after;
  ASSERT_EQ(tcgetattr(plotter.slaveFd(), &after), 0);
  EXPECT_TRUE(sameTermios(before, after));
}

// A fake /sys/dev/char where the device `node` is driven by `driver`.
void fakeDriverOf(const test::TempDir& sys, const std::string& node, const std::string& driver) {
  struct stat info;
  ASSERT_EQ(stat(node.c_str(), &info), 0);
  const std::string entry =
      sys.file(std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)));
  ASSERT_EQ(mkdir(entry.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((entry + "/device").c_str(), 0755), 0);
  ASSERT_EQ(symlink(("../../bus/usb-serial/drivers/" + driver).c_str(), (entry + "/device/driver").c_str()), 0);
}

TEST_F(PortOutputTest, XoffStopsTheLineWithinWhatTheLineHoldsAndXonStartsIt) {
  // Behind a serial line of its own, the plotter gets bytes no faster than
  // the line carries them. Where the kernel holds the line (a UART's driver,
  // a pseudo-terminal), what it queues waits on XOFF and only the
  // transmitter's FIFO (16) still arrives, however far ahead the program
  // wrote; where the driver would not hold it, the program reads XOFF itself
  // and keeps few bytes in flight.
  struct Case {
    const char* what;
    int32_t baud;
    uint8_t xon, xoff;
    const char* driver;  // nullptr: the pseudo-terminal as it is
    bool kernelHolds;
    uint64_t mostAfterXoff;
    uint64_t leastXoffs;
    bool thenHeldPastTheTimeout;
  };
  const Case cases[] = {
      {"the kernel holds the line, 1 Mbaud", 1'000'000, 17, 19, nullptr, true, 16, 20, true},
      {"the plotter's own characters", 1'000'000, 6, 21, nullptr, true, 16, 20, false},
      {"a driver that would not hold it", 38400, 17, 19, "ch341-uart", false, 255, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetPortOutput();
    PlotterModel model;
    model.answersStatus = false;  // random bytes: no status instructions for it to answer
    model.lineBaud = c.baud;
    model.xon = c.xon;
    model.xoff = c.xoff;
    // The line is two and a half times faster than the plotter draws.
    model.plotBytesPerSecond = c.baud / 25.0;
    SimulatedPlotter plotter(model);
    useLine(plotter);
    test::TempDir sys;
    if (c.driver != nullptr) {
      fakeDriverOf(sys, plotter.slaveName(), c.driver);
      setDeviceTree({"/dev", "/sys/class/tty/console/active", sys.path});
    }
    settings.baudRate = c.baud;
    settings.xonCharacter = c.xon;
    settings.xoffCharacter = c.xoff;
    settings.plotterTimeout = 1;
    const std::vector<uint8_t> data = randomBytes(c.kernelHolds ? 16 * 1024 : 2 * 1024, 11);
    ASSERT_EQ(openPlotterPort(), 1) << portOpenFailure();
    struct termios during;
    ASSERT_EQ(tcgetattr(plotter.slaveFd(), &during), 0);
    EXPECT_EQ((during.c_iflag & IXON) != 0, c.kernelHolds);
    if (c.kernelHolds) {
      EXPECT_EQ(during.c_cc[VSTOP], c.xoff);
      EXPECT_EQ(during.c_cc[VSTART], c.xon);
    }
    ASSERT_EQ(sendAll(data), kPutSent);
    ASSERT_TRUE(plotter.waitForArrived(data.size()))
        << plotter.arrived() << " arrived, " << plotter.overflows() << " overflows";
    EXPECT_EQ(plotter.overflows(), 0u);
    EXPECT_TRUE(plotter.received() == data) << "the bytes arrived changed or out of order";
    EXPECT_GE(plotter.xoffsSent(), c.leastXoffs) << "the plotter seldom held the line: the case proves little";
    EXPECT_LE(plotter.mostAfterXoff(), c.mostAfterXoff);

    if (c.thenHeldPastTheTimeout) {
      // A plotter that stops drawing holds the line past the timeout: the
      // put says so, and once it draws again (its XON) the line goes on.
      plotter.setPlotRate(0);
      const uint64_t start = clockTicks();
      EXPECT_EQ(sendAll(randomBytes(4 * 1024, 12)), kPutTimedOut);
      EXPECT_GE(clockTicks() - start, static_cast<uint64_t>(timeoutTicks(1)) - 1);
      EXPECT_TRUE(plotterHeld());
      plotter.setPlotRate(model.plotBytesPerSecond);
      const uint64_t before = plotter.arrived();
      EXPECT_EQ(putToPlotterPort('.'), kPutSent);
      EXPECT_FALSE(plotterHeld());
      EXPECT_TRUE(plotter.waitForArrived(before + 1)) << "nothing went out after the XON";
      EXPECT_EQ(plotter.overflows(), 0u);
    }
    closePlotterPort();
    setDeviceTree({});
  }
}

TEST_F(PortOutputTest, AnXoffTheLastBytesBroughtHoldsTheNextSendUntilItsXon) {
  // The kernel takes XON and XOFF in while it holds the line, and the line
  // is put back at every close: the XOFF that the end of one file brought
  // still holds the next file, as the held flag does, until the XON.
  PlotterModel model;
  model.plotBytesPerSecond = 0;  // the buffer only fills
  model.answersStatus = false;
  SimulatedPlotter plotter(model);
  useLine(plotter);
  settings.plotterTimeout = 1;
  // XOFF comes with the 768th byte, inside the last write.
  ASSERT_EQ(openPlotterPort(), 1);
  ASSERT_EQ(sendAll(std::vector<uint8_t>(780, 'a')), kPutSent);
  ASSERT_EQ(closePlotterPort(), kPutSent);
  EXPECT_EQ(plotter.xoffsSent(), 1u);
  EXPECT_TRUE(plotterHeld());

  ASSERT_EQ(openPlotterPort(), 1);
  struct termios during;
  ASSERT_EQ(tcgetattr(plotter.slaveFd(), &during), 0);
  EXPECT_EQ(during.c_iflag & IXON, 0u) << "held from before: the program waits for the XON itself";
  EXPECT_EQ(putToPlotterPort('b'), kPutTimedOut);
  EXPECT_EQ(plotter.arrived(), 780u) << "a byte went to a plotter that had asked for a stop";
  plotter.setPlotRate(1e6);  // it draws: XON
  EXPECT_EQ(putToPlotterPort('b'), kPutSent);
  EXPECT_FALSE(plotterHeld());
  ASSERT_EQ(tcgetattr(plotter.slaveFd(), &during), 0);
  EXPECT_NE(during.c_iflag & IXON, 0u) << "from the XON on the kernel holds the line again";
  EXPECT_TRUE(plotter.waitForArrived(781));
  closePlotterPort();
}

TEST(SerialLineTest, TheKernelHoldsTheLineOnlyWhereItsDriverStopsSending) {
  test::TempDir sys;
  const auto entry = [&](unsigned maj, unsigned min) {
    const std::string path = sys.file(std::to_string(maj) + ":" + std::to_string(min));
    mkdir(path.c_str(), 0755);
    return path;
  };
  test::writeWholeFile(entry(4, 64) + "/uartclk", "1843200\n");
  const auto driven = [&](unsigned maj, unsigned min, const std::string& driver) {
    const std::string device = entry(maj, min) + "/device";
    mkdir(device.c_str(), 0755);
    (void)symlink(("../../../bus/usb-serial/drivers/" + driver).c_str(), (device + "/driver").c_str());
  };
  driven(188, 0, "ftdi_sio");
  driven(188, 1, "cp210x");
  driven(188, 2, "pl2303");
  driven(188, 3, "ch341-uart");
  driven(166, 0, "cdc_acm");
  struct Case {
    const char* what;
    unsigned maj, min;
    uint8_t xon, xoff;
    bool holds;
  };
  const Case cases[] = {
      {"a UART", 4, 64, 17, 19, true},
      {"FTDI", 188, 0, 17, 19, true},
      {"FTDI, other characters", 188, 0, 6, 21, true},
      {"CP210x", 188, 1, 17, 19, true},
      {"PL2303", 188, 2, 17, 19, true},
      {"PL2303, other characters", 188, 2, 6, 21, false},
      {"CH341", 188, 3, 17, 19, false},
      {"CDC ACM", 166, 0, 17, 19, false},
      {"a pseudo-terminal", 136, 5, 17, 19, true},
      {"a device the tree does not know", 42, 0, 17, 19, false},
      {"XOFF disabled (NUL)", 4, 64, 17, 0, false},
      {"XON and XOFF alike", 4, 64, 19, 19, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(driverHoldsOutput(sys.path, makedev(c.maj, c.min), c.xon, c.xoff), c.holds) << c.what;
}

TEST_F(PortOutputTest, WhatThePlotterSaysIsKeptAndMoreThan768BytesGetsOneXoff) {
  PlotterModel model;
  model.xonXoff = false;
  SimulatedPlotter plotter(model);
  useLine(plotter);
  settings.plottingProtocol = kCtsHigh;
  FakeModemLines modem;
  modem.bits = kModemCts;
  setModemLinesSource(&modem);
  ASSERT_EQ(openPlotterPort(), 1);
  for (int i = 0; i < 800; ++i) plotter.send(i % 2 == 0 ? 19 : 'k');  // XOFF is only data here
  ASSERT_TRUE(plotter.ok());
  // The program reads the line at its next byte.
  for (int i = 0; i < 200 && receivedCount() < 800; ++i) {
    ASSERT_EQ(putToPlotterPort('.'), kPutSent);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(receivedCount(), 800);
  EXPECT_TRUE(receiveXoffSent());
  EXPECT_FALSE(plotterHeld());
  closePlotterPort();
  plotter.stop();
  const std::vector<uint8_t> got = plotter.received();
  EXPECT_EQ(std::count(got.begin(), got.end(), uint8_t{19}), 1) << "one XOFF, once per run";
}

TEST_F(PortOutputTest, AFailedOpenSaysWhichDeviceAndWhy) {
  test::TempDir dir;
  struct Case {
    std::string device;
    std::string says;
  };
  const Case cases[] = {
      {dir.file("no-such-tty"), ": No such file or directory (see kestrova --ports)"},
      {dir.file("plain-file"), ": Inappropriate ioctl for device"}};
  test::writeWholeFile(dir.file("plain-file"), "");
  for (const Case& c : cases) {
    setenv("KESTROVA_COM1", c.device.c_str(), 1);
    EXPECT_EQ(openPlotterPort(), 0);
    EXPECT_EQ(portOpenFailure(), "COM1 = " + c.device + c.says);
    EXPECT_FALSE(plotterPortOpen());
  }
}

TEST(PortNamesTest, APermissionRefusedNamesTheGroupToJoin) {
  struct Case {
    int error;
    const char* group;
    bool processHas, listed;
    std::string hint;
  };
  const Case cases[] = {
      {EACCES, "dialout", false, false, " (add yourself to the dialout group)"},
      {EACCES, "uucp", false, true, " (log in again to join the uucp group)"},
      {EACCES, "dialout", true, true, ""},  // the group has no right to it either
      {EACCES, "root", false, false, ""},
      {EACCES, "", false, false, ""},
      {ENOENT, "", false, false, " (see kestrova --ports)"},
      {EBUSY, "dialout", false, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(accessHintFor(c.error, c.group, c.processHas, c.listed), c.hint)
        << c.error << " " << c.group << " " << c.processHas << c.listed;
}

TEST(DeviceListTest, AFakeTreeIsListedByStableNamesWithTheConsoleAndTheAdapters) {
  test::TempDir dev;
  ASSERT_EQ(mkdir(dev.file("serial").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dev.file("serial/by-id").c_str(), 0755), 0);
  // Plain files: the ttyS nodes have no UART behind them and are left out.
  for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "ttyUSBx"})
    test::writeWholeFile(dev.file(name), "");
  const std::string byId = dev.file("serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
  ASSERT_EQ(symlink("../../ttyUSB1", byId.c_str()), 0);
  test::writeWholeFile(dev.file("consoles"), "tty0 ttyACM0\n");
  const DeviceTree tree{dev.path, dev.file("consoles")};

  const std::vector<FoundDevice> found = findPortDevices(tree, false);
  std::vector<std::string> paths;
  for (const FoundDevice& d : found) paths.push_back(d.path);
  EXPECT_EQ(paths, (std::vector<std::string>{byId, dev.file("ttyUSB0"), dev.file("ttyACM0")}));
  ASSERT_EQ(found.size(), 3u);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dev.file("ttyUSB1").c_str(), real), nullptr);
  EXPECT_EQ(found[0].node, real) << "the by-id name stands for ttyUSB1, listed once";
  EXPECT_FALSE(found[0].console);
  EXPECT_TRUE(found[2].console);

  setDeviceTree(tree);
  EXPECT_EQ(deviceNote(byId), "USB");
  EXPECT_EQ(deviceNote(dev.file("ttyACM0")), "console");
  EXPECT_EQ(deviceNote(dev.file("ttyS0")), "");
  setenv("KESTROVA_COM1", byId.c_str(), 1);
  setenv("KESTROVA_COM2", dev.file("ttyACM0").c_str(), 1);
  std::istringstream listing(portListing(1));
  setDeviceTree({});
  unsetenv("KESTROVA_COM1");
  unsetenv("KESTROVA_COM2");
  std::vector<std::string> lines;
  for (std::string line; std::getline(listing, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 11u) << listing.str();
  EXPECT_NE(lines[0].find("; a USB adapter"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("; the system console is on it"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[7], "Serial devices here (* the plotter port):");
  EXPECT_EQ(lines[8], "* " + byId + "  USB adapter on ttyUSB1, COM1");
  EXPECT_EQ(lines[9], "  " + dev.file("ttyUSB0") + "  USB adapter");
  EXPECT_EQ(lines[10], "  " + dev.file("ttyACM0") + "  USB adapter, the system console, COM2");
}

// CPU time of the calling thread, in seconds.
double threadCpuSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

TEST_F(PortOutputTest, ALineThatVanishesWhileAByteWaitsEndsTheSendAtOnce) {
  // Each wait the send can be in when a USB adapter is pulled; with a
  // timeout of 30 s, anything but an at-once end would show.
  struct Case {
    const char* waitsFor;
    int protocol;
    bool xoffFirst;
  };
  const Case cases[] = {{"XON after XOFF", kXonXoff, true},
                        {"CTS high", kCtsHigh, false},
                        {"a Buffer Query reply", kBufferQuery, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waitsFor);
    resetPortOutput();
    PlotterModel model;
    model.xonXoff = false;  // XOFF comes from the test alone; the query is never answered
    SimulatedPlotter plotter(model);
    useLine(plotter);
    FakeModemLines modem;  // every modem line low
    setModemLinesSource(&modem);
    settings.plottingProtocol = static_cast<int16_t>(c.protocol);
    settings.plotterTimeout = 30;
    ASSERT_EQ(openPlotterPort(), 1) << portOpenFailure();
    if (c.xoffFirst) plotter.send(19);
    std::thread puller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      plotter.vanish();
    });
    const uint64_t start = clockTicks();
    const double cpu = threadCpuSeconds();
    const std::vector<uint8_t> data(64, 'x');
    EXPECT_EQ(sendAll(data), kPutDisconnected);
    const double used = threadCpuSeconds() - cpu;
    puller.join();
    EXPECT_EQ(closePlotterPort(), kPutDisconnected);
    EXPECT_LT(clockTicks() - start, static_cast<uint64_t>(timeoutTicks(5))) << "waited for the timeout";
    EXPECT_LT(used, 0.5) << "spun on the hung-up line";
    EXPECT_FALSE(plotterPortOpen());
    setModemLinesSource(nullptr);
  }
}

TEST_F(PortOutputTest, ParallelPortWritesThroughAndReportsInTheBiosOrder) {
  test::TempDir dir;
  const std::string printer = dir.file("lp");
  test::writeWholeFile(printer, "before;");
  setenv("KESTROVA_LPT1", printer.c_str(), 1);
  settings.plotterPort = 5;
  ASSERT_EQ(openPlotterPort(), 1);
  EXPECT_EQ(sendAll({'I', 'N', ';'}), kPutSent);
  EXPECT_EQ(closePlotterPort(), kPutSent);
  EXPECT_EQ(test::readWholeFile(printer), "before;IN;");

  struct Case {
    bool known;
    int status;
    bool timedOut, writeFailed;
    int result;
  };
  const Case cases[] = {
      {true, LP_POUTPA, true, true, kPutPaperOut},  // paper out comes first
      {true, LP_PERRORP | LP_PBUSY, true, true, kPutParallelTimeOut},
      {false, LP_POUTPA, false, true, kPutIoError},  // no status to read
      {true, 0, false, true, kPutIoError},
      {true, LP_PERRORP | LP_PSELECD, false, false, kPutSent},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parallelFailure(c.known, c.status, c.timedOut, c.writeFailed), c.result)
        << c.status << " " << c.timedOut << " " << c.writeFailed;
  EXPECT_STREQ(parallelFailureText(kPutPaperOut), "Paper Out");
  EXPECT_STREQ(parallelFailureText(kPutParallelTimeOut), "Time Out");
  EXPECT_STREQ(parallelFailureText(kPutIoError), "I/O Error");
}

TEST(PortNamesTest, DevicesComeFromTheVariablesElseTheSystemNames) {
  unsetenv("KESTROVA_COM2");
  unsetenv("KESTROVA_LPT2");
  EXPECT_EQ(portDevice(2), "/dev/ttyS1");
  EXPECT_EQ(portDevice(6), "/dev/lp1");
  setenv("KESTROVA_COM2", "/dev/serial/by-id/usb-FTDI-if00-port0", 1);
  setenv("KESTROVA_LPT2", "/dev/usb/lp0", 1);
  EXPECT_EQ(portDevice(2), "/dev/serial/by-id/usb-FTDI-if00-port0");
  EXPECT_EQ(portDevice(6), "/dev/usb/lp0");
  setenv("KESTROVA_COM2", "", 1);
  EXPECT_EQ(portDevice(2), "/dev/ttyS1");
  unsetenv("KESTROVA_COM2");
  unsetenv("KESTROVA_LPT2");
  EXPECT_EQ(portName(4), "COM4");
  EXPECT_EQ(portName(5), "LPT1");
  EXPECT_EQ(portDevice(0), "");
  EXPECT_EQ(portDevice(7), "");
}

TEST(SerialLineTest, TermiosIsRawWithTheFramingOfTheSettings) {
  struct Case {
    int16_t data, parity, stop;
    tcflag_t framing;
  };
  const Case cases[] = {
      {7, 3, 1, CS7 | PARENB},  // even parity, one stop bit: the built-in line
      {8, 0, 1, CS8},
      {8, 1, 2, CS8 | PARENB | PARODD | CSTOPB},
      {7, 3, 0, CS7 | PARENB | CSTOPB},  // an even stop-bit value gives two
      {9, 0, 1, CS8},
  };
  for (const Case& c : cases) {
    struct termios t = {};
    t.c_iflag = IXON | IXOFF | ICRNL;
    t.c_lflag = ICANON | ECHO | ISIG;
    t.c_cflag = CRTSCTS | HUPCL;
    composeLineTermios(t, LineSettings{9600, c.data, c.parity, c.stop});
    const std::string what = std::to_string(c.data) + "/" + std::to_string(c.parity) + "/" +
                             std::to_string(c.stop);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.framing) << what;
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD}) << what;
    EXPECT_EQ(t.c_cflag & (CRTSCTS | HUPCL), 0u) << what;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u) << what;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << what;
    EXPECT_EQ(t.c_cc[VMIN], 0);
  }
}

TEST(SerialLineTest, CharacterTimeCountsStartDataParityAndStopBits) {
  struct Case {
    int32_t baud;
    int16_t data, parity, stop;
    int bits;
    int64_t ns;
  };
  const Case cases[] = {
      {9600, 7, 3, 1, 10, 1'041'666},  // the built-in 7E1
      {9600, 8, 0, 1, 10, 1'041'666},
      {9600, 8, 1, 0, 12, 1'250'000},  // stop bits 0 means two
      {300, 7, 0, 2, 10, 33'333'333},
      {0, 8, 0, 1, 10, 1'041'666},  // no speed: as 9600
  };
  for (const Case& c : cases) {
    LineSettings line{c.baud, c.data, c.parity, c.stop};
    EXPECT_EQ(bitsPerCharacter(line), c.bits) << c.baud << " " << c.data << c.parity << c.stop;
    EXPECT_EQ(characterNanoseconds(line), c.ns) << c.baud << " " << c.data << c.parity << c.stop;
  }
}

}  // namespace
}  // namespace kestrova
