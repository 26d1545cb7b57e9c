// The CUPS backend's device URI and device listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cups/backend.h"
#include "cups/device_listing.h"
#include "cups/device_uri.h"
#include "plotter/port_output.h"
#include "test_support.h"

namespace kestrova {
namespace {

// Checks the text that passes between CUPS and the plotter backend in both directions. Device URIs
// are parsed into a DeviceUri, whose given settings are then laid over a copy of the global
// settings record, and bad URIs must fail with an exact message. The device search runs on a
// directory tree built in a temporary folder, and its results are compared as finished listing
// lines. Job options are looked up by name, with the PPD's default as the fallback.
TEST(DeviceUri, ReadsThePortAndTheLineSettings) {
  DeviceUri uri;
  std::string error;
  // The %20 in the path must come back as a space, while the text after the question mark is split
  // into settings.
  ASSERT_TRUE(parseDeviceUri(
      "kestrova:/dev/serial/by-id/usb-FTDI_A%20B?baud=19200&bits=8&parity=none&stop=2&"
      "protocol=query&timeout=30&plotter=HP7475&queries=off",
      uri, error))
      << error;
  EXPECT_EQ(uri.device, "/dev/serial/by-id/usb-FTDI_A B");
  EXPECT_EQ(uri.baudRate, 19200);
  EXPECT_EQ(uri.dataBits, 8);
  EXPECT_EQ(uri.parity, 0);
  EXPECT_EQ(uri.stopBits, 2);
  EXPECT_EQ(uri.protocol, kBufferQuery);
  EXPECT_EQ(uri.timeout, 30);
  EXPECT_EQ(uri.plotter, "HP7475");
  EXPECT_EQ(uri.queries, 0);

  // What the URI leaves out keeps the record's value.
  SettingsRecord record = settings;
  // The same uri object is parsed into again while it still holds 19200 baud and a timeout of 30.
  // The parser therefore has to clear what the new URI leaves out, or those values could reach the
  // record below.
  ASSERT_TRUE(parseDeviceUri("kestrova:///dev/ttyUSB0?protocol=cts", uri, error)) << error;
  EXPECT_EQ(uri.device, "/dev/ttyUSB0");
  applyDeviceUri(uri, record);
  EXPECT_EQ(record.plottingProtocol, kCtsHigh);
  // The unary plus hands EXPECT_EQ a promoted copy of the value, so no reference is bound to the
  // record's field itself.
  EXPECT_EQ(+record.baudRate, +settings.baudRate);
  EXPECT_EQ(+record.plotterTimeout, +settings.plotterTimeout);

  // The listing's URIs read back as the device they name.
  ASSERT_TRUE(parseDeviceUri(deviceUriFor("/dev/odd name?&%", "baud=300"), uri, error)) << error;
  // The space, question mark, ampersand and percent sign all belong to the path here. Unless
  // deviceUriFor escapes them, the path would be cut at the question mark and the baud setting
  // lost.
  EXPECT_EQ(uri.device, "/dev/odd name?&%");
  EXPECT_EQ(uri.baudRate, 300);
}

TEST(DeviceUri, RefusesWhatItCannotMeanWithTheReason) {
  struct Case {
    const char* uri;
    const char* error;
  };
  // Messages are matched whole, so rewording one in the parser means changing it here. An encoded
  // zero byte (%00) and a cut-off escape (%2) both count as having no device path. Numbers too
  // large for 32 bits, such as 99999999999, must get the range message rather than wrap round to a
  // value that passes.
  const Case cases[] = {
      {"serial:/dev/ttyS0", "the device URI does not begin with kestrova:"},
      {"kestrova://host/dev/ttyS0", "the device URI names a host; it names a device: kestrova:/dev/..."},
      {"kestrova:", "the device URI names no device path: kestrova:/dev/..."},
      {"kestrova:ttyS0", "the device URI names no device path: kestrova:/dev/..."},
      {"kestrova:/dev/tty%00S0", "the device URI names no device path: kestrova:/dev/..."},
      {"kestrova:/dev/ttyS0%2", "the device URI names no device path: kestrova:/dev/..."},
      {"kestrova:/dev/ttyS0?speed=9600", "unknown setting 'speed'"},
      {"kestrova:/dev/ttyS0?baud", "setting 'baud' is not key=value"},
      {"kestrova:/dev/ttyS0?baud=fast", "baud must be a number from 50 to 4000000"},
      {"kestrova:/dev/ttyS0?baud=99999999999", "baud must be a number from 50 to 4000000"},
      {"kestrova:/dev/ttyS0?baud=-9600", "baud must be a number from 50 to 4000000"},
      {"kestrova:/dev/ttyS0?bits=9", "bits must be 5, 6, 7 or 8"},
      {"kestrova:/dev/ttyS0?parity=mark", "parity must be none, odd or even"},
      {"kestrova:/dev/ttyS0?stop=0", "stop must be 1 or 2"},
      {"kestrova:/dev/ttyS0?header=head.plt", "header must be the absolute path of a file"},
      {"kestrova:/dev/ttyS0?trailer=", "trailer must be the absolute path of a file"},
      {"kestrova:/dev/ttyS0?protocol=rts", "protocol must be blind, xon, cts, dsr, dcd or query"},
      {"kestrova:/dev/ttyS0?timeout=0", "timeout must be a number of seconds from 1 to 32767"},
      {"kestrova:/dev/ttyS0?timeout=40000", "timeout must be a number of seconds from 1 to 32767"},
      {"kestrova:/dev/ttyS0?plotter=A%20B", "plotter must name a model of the emulation file"},
      {"kestrova:/dev/ttyS0?plotter=ABCDEFGHIJKLMNOPQRST", "plotter must name a model of the emulation file"},
      {"kestrova:/dev/ttyS0?queries=maybe", "queries must be on or off"},
  };
  for (const Case& c : cases) {
    // Both objects are new for each case, so a message left by an earlier case cannot satisfy the
    // comparison.
    DeviceUri uri;
    std::string error;
    EXPECT_FALSE(parseDeviceUri(c.uri, uri, error)) << c.uri;
    EXPECT_EQ(error, c.error) << c.uri;
  }
}

TEST(DeviceListing, OffersEachDeviceOnceByItsStableName) {
  test::TempDir dev;
  ASSERT_FALSE(dev.path.empty());
  // mkdir makes one level at a time, so serial has to exist before serial/by-id.
  ASSERT_EQ(::mkdir(dev.file("serial").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dev.file("serial/by-id").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dev.file("usb").c_str(), 0755), 0);
  for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0", "lp0", "lpx", "usb/lp1", "ttyS0"})
    test::writeWholeFile(dev.file(name), "");
  // A relative link target is resolved from the link's own directory: two levels up from
  // serial/by-id is the temporary root, which holds ttyUSB1.
  ASSERT_EQ(::symlink("../../ttyUSB1", dev.file("serial/by-id/usb-FTDI_FT232R-if00").c_str()), 0);
  const std::vector<PlotterDevice> found = findPlotterDevices(dev.path);
  std::vector<std::string> lines;
  for (const PlotterDevice& d : found) lines.push_back(deviceListingLine(d));
  // ttyS0 has no UART behind it (a plain file here), lpx is no port number.
  const std::string query = "?baud=" + std::to_string(settings.baudRate) + "&protocol=" +
                            protocolUriName(settings.plottingProtocol);
  // The order counts, since whole vectors are compared: the by-id name first, then the remaining
  // serial adapters, the parallel port and the USB printer port. ttyUSB1 appears just once, under
  // its link's name. Only the serial entries carry the baud and protocol query.
  const std::vector<std::string> expected = {
      "serial kestrova:" + dev.file("serial/by-id/usb-FTDI_FT232R-if00") + query +
          " \"Unknown\" \"Plotter on serial adapter usb-FTDI_FT232R-if00\" \"\" \"\"",
      "serial kestrova:" + dev.file("ttyUSB0") + query +
          " \"Unknown\" \"Plotter on serial adapter ttyUSB0\" \"\" \"\"",
      "serial kestrova:" + dev.file("ttyACM0") + query +
          " \"Unknown\" \"Plotter on serial adapter ttyACM0\" \"\" \"\"",
      "direct kestrova:" + dev.file("lp0") + " \"Unknown\" \"Plotter on parallel port lp0\" \"\" \"\"",
      "direct kestrova:" + dev.file("usb/lp1") +
          " \"Unknown\" \"Plotter on USB printer port lp1\" \"\" \"\"",
  };
  EXPECT_EQ(lines, expected);
}

TEST(BackendOptions, TheJobsOptionOverTheQueuesDefault) {
  // The protocol line ends in a carriage return and line feed, so the carriage return must not
  // become part of the value.
  const std::string ppd = "*PPD-Adobe: \"4.3\"\n*DefaultKestrovaProtocol: BufferQuery\r\n"
                          "*%*DefaultKestrovaQueries: On\n";
  struct Case {
    const char* options;
    const char* name;
    const char* value;
  };
  // A quoted value is one word, so the Dsr inside the title is passed over and Dcd is found. The
  // backslash likewise joins its space to the word, which leaves Blind as part of another option
  // and the PPD's BufferQuery as the answer. A name must match from the start of its word, and one
  // found in neither place gives an empty string.
  const Case cases[] = {
      {"", "KestrovaProtocol", "BufferQuery"},
      {"job-uuid=x KestrovaProtocol=Cts", "KestrovaProtocol", "Cts"},
      {"title='a KestrovaProtocol=Dsr b' KestrovaProtocol=Dcd", "KestrovaProtocol", "Dcd"},
      {"a\\ KestrovaProtocol=Blind", "KestrovaProtocol", "BufferQuery"},
      {"noKestrovaProtocol=Blind", "KestrovaProtocol", "BufferQuery"},
      {"", "KestrovaQueries", ""},  // only a comment names it
      {"KestrovaQueries=Off", "KestrovaQueries", "Off"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jobOptionValue(c.options, ppd, c.name), c.value) << c.options << " " << c.name;
}

}  // namespace
}  // namespace kestrova
