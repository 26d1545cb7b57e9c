#include "platform/ports/port_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace kestrova {
namespace {

TEST(PortNamesTest, EnvironmentOrTheUsualDevice) {
  for (const char* v : {"KESTROVA_COM1", "KESTROVA_COM2", "KESTROVA_COM4", "KESTROVA_LPT1",
                        "KESTROVA_LPT2"})
    unsetenv(v);
  setenv("KESTROVA_COM2", "/dev/ttyUSB0", 1);
  setenv("KESTROVA_COM4", "", 1);  // set but empty: the usual device
  setenv("KESTROVA_LPT2", "/dev/usb/lp0", 1);
  EXPECT_EQ(serialPortDevice(1), "/dev/ttyS0");
  EXPECT_EQ(serialPortDevice(2), "/dev/ttyUSB0");
  EXPECT_EQ(serialPortDevice(4), "/dev/ttyS3");
  EXPECT_EQ(parallelPortDevice(1), "/dev/lp0");
  EXPECT_EQ(parallelPortDevice(2), "/dev/usb/lp0");
  for (int n : {0, 5, -1}) EXPECT_EQ(serialPortDevice(n), "") << n;
  for (int n : {0, 3}) EXPECT_EQ(parallelPortDevice(n), "") << n;
  for (const char* v : {"KESTROVA_COM2", "KESTROVA_COM4", "KESTROVA_LPT2"}) unsetenv(v);
}

}  // namespace
}  // namespace kestrova
