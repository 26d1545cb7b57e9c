// The line's speed. Kept apart from serial_line.cpp: the kernel's
// arbitrary-rate termios (termios2, BOTHER) cannot share a file with the C
// library's termios.h.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstdint>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace kestrova {

namespace {

struct StandardRate {
  int32_t baud;
  speed_t code;
};

constexpr StandardRate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

bool setLineSpeed(int fd, int32_t baudRate) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  speed_t code = BOTHER;
  for (const StandardRate& r : kRates)
    if (r.baud == baudRate) code = r.code;
  if (baudRate <= 0) code = B9600;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= code | (code << IBSHIFT);
  t.c_ispeed = t.c_ospeed = code == BOTHER ? static_cast<speed_t>(baudRate) : 0;
  return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace kestrova
