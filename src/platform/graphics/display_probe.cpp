#include "platform/graphics/display_probe.h"
#include "platform/system/tick_clock.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrova {

namespace {

int msLeft(int64_t deadline) {
  const int64_t left = deadline - monotonicMilliseconds();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false on a timeout or an error.
bool waitFor(int fd, short events, int64_t deadline) {
  for (;;) {
    struct pollfd p = {fd, events, 0};
    const int n = poll(&p, 1, msLeft(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & events) != 0;
  }
}

// A socket connected (without blocking past the deadline) to `address`, or -1.
int connectBy(int family, const sockaddr* address, socklen_t length, int64_t deadline) {
  const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, address, length) == 0) return fd;
  if (errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
  }
  close(fd);
  return -1;
}

// A Unix socket by path; `abstract` puts it in the abstract namespace.
int connectLocal(const std::string& path, bool abstract, int64_t deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  return connectBy(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline);
}

int connectTcp(const std::string& host, int port, int64_t deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0 && msLeft(deadline) > 0; a = a->ai_next)
    fd = connectBy(a->ai_family, a->ai_addr, a->ai_addrlen, deadline);
  freeaddrinfo(found);
  return fd;
}

// Sends `request` and waits for the first byte of any answer. A server that
// closes the connection on us has answered too: an SSH tunnel does so to a
// request without the cookie it expects, which the window library will send.
bool answers(int fd, const void* request, size_t size, int64_t deadline) {
  if (fd < 0) return false;
  bool answered = false;
  if (send(fd, request, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size) &&
      waitFor(fd, POLLIN, deadline)) {
    char byte;
    answered = recv(fd, &byte, 1, 0) >= 0;
  }
  close(fd);
  return answered;
}

}  // namespace

bool xServerAnswers(const std::string& display, int timeoutMs) {
  const int64_t deadline = monotonicMilliseconds() + timeoutMs;
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  char* end = nullptr;
  const long number = std::strtol(rest.c_str(), &end, 10);
  if (rest.empty() || end == rest.c_str() || (*end != '\0' && *end != '.') || number < 0 ||
      number > 60000)
    return false;
  if (!host.empty() && host.back() == ':') return false;  // DECnet

  // The connection setup request, little-endian, protocol 11.0, no authorisation.
  const uint8_t setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int fd = -1;
  if (!host.empty() && host[0] == '/') {
    fd = connectLocal(host, false, deadline);  // a socket named by its path
  } else if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    fd = connectLocal(path, true, deadline);
    if (fd < 0) fd = connectLocal(path, false, deadline);
  } else {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    fd = connectTcp(host, 6000 + static_cast<int>(number), deadline);
  }
  return answers(fd, setup, sizeof setup, deadline);
}

bool waylandAnswers(const std::string& name, int timeoutMs) {
  const int64_t deadline = monotonicMilliseconds() + timeoutMs;
  std::string path = name;
  if (path.empty()) return false;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + path;
  }
  // wl_display (object 1) get_registry (opcode 1) with the new object 2: the
  // compositor answers with the registry's globals.
  const uint32_t request[3] = {1, (12u << 16) | 1u, 2};
  return answers(connectLocal(path, false, deadline), request, sizeof request, deadline);
}

DisplayAnswer probeDisplays(int timeoutMs) {
  DisplayAnswer answer;
  const char* x = std::getenv("DISPLAY");
  if (x != nullptr && *x != '\0') answer.x11 = xServerAnswers(x, timeoutMs);
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if (w != nullptr && *w != '\0') answer.wayland = waylandAnswers(w, timeoutMs);
  return answer;
}

}  // namespace kestrova
