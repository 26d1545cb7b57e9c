#include "platform/graphics/display_probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "test_support.h"
#include "xvfb_display.h"

namespace kestrova {
namespace {

// A server on a Unix socket or a TCP port of the loopback: it accepts, and
// answers the first bytes with one byte when `answering`; a silent one
// accepts and says nothing, as a server that hangs does; a closing one hangs
// up on the request, as an SSH tunnel does to one without its cookie.
class FakeServer {
 public:
  FakeServer(bool answering, const std::string& unixPath = "", bool closing = false)
      : answering_(answering || closing), closing_(closing) {
    if (!unixPath.empty()) {
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::strncpy(a.sun_path, unixPath.c_str(), sizeof a.sun_path - 1);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    } else {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // A port of the X range (6000 + display) that nothing else holds.
      static int next = 0;
      bool bound = false;
      for (int tries = 0; tries < 200 && !bound; ++tries) {
        a.sin_port = htons(static_cast<uint16_t>(6000 + 500 + (getpid() * 7 + next++) % 3000));
        bound = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      }
      if (!bound) return;
      socklen_t size = sizeof a;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
      port_ = ntohs(a.sin_port);
    }
    if (listen(fd_, 4) != 0) return;
    ok_ = true;
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        char request[64];
        pollfd q{c, POLLIN, 0};
        if (answering_ && poll(&q, 1, 2000) > 0 && read(c, request, sizeof request) > 0 &&
            !closing_)
          (void)!write(c, "\x01", 1);
        while (!stop_ && !answering_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(c);
      }
    });
  }
  ~FakeServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  bool answering_, closing_;
  int fd_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Milliseconds `probe` takes.
template <typename Probe>
long timed(Probe probe, bool& result) {
  const auto start = std::chrono::steady_clock::now();
  result = probe();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

TEST(DisplayProbe, OnlyAServerThatAnswersCounts) {
  test::TempDir dir("kestrova-probe");
  ASSERT_FALSE(dir.path.empty());
  FakeServer xAnswers(true, dir.file("x-answers")), xSilent(false, dir.file("x-silent"));
  FakeServer tcpAnswers(true), tcpSilent(false), xCloses(false, dir.file("x-closes"), true);
  ASSERT_TRUE(xAnswers.ok() && xSilent.ok() && tcpAnswers.ok() && tcpSilent.ok() && xCloses.ok());
  // A socket file whose server is gone: connecting is refused.
  {
    FakeServer gone(true, dir.file("x-gone"));
  }
  const int timeout = 300;
  struct Case {
    std::string display;
    bool answers;
  } cases[] = {
      {dir.file("x-answers") + ":0", true},
      {dir.file("x-silent") + ":0", false},
      {dir.file("x-closes") + ":0", true},
      {dir.file("x-gone") + ":0", false},
      {dir.file("x-missing") + ":0", false},
      {"127.0.0.1:" + std::to_string(tcpAnswers.port() - 6000), true},
      {"127.0.0.1:" + std::to_string(tcpAnswers.port() - 6000) + ".0", true},
      {"localhost:" + std::to_string(tcpSilent.port() - 6000) + ".0", false},
      {"", false},
      {"no-colon", false},
      {":x", false},
      {"host::0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    bool answered = false;
    const long ms = timed([&] { return xServerAnswers(c.display, timeout); }, answered);
    EXPECT_EQ(answered, c.answers);
    EXPECT_LT(ms, timeout + 250);  // never the whole wait of a window library
  }

  // Wayland: a socket in XDG_RUNTIME_DIR, or named by its path.
  FakeServer wlAnswers(true, dir.file("wl-answers")), wlSilent(false, dir.file("wl-silent"));
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime != nullptr ? runtime : "";
  setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  bool answered = false;
  EXPECT_TRUE(waylandAnswers("wl-answers", timeout));
  EXPECT_TRUE(waylandAnswers(dir.file("wl-answers"), timeout));
  EXPECT_LT(timed([&] { return waylandAnswers("wl-silent", timeout); }, answered), timeout + 250);
  EXPECT_FALSE(answered);
  EXPECT_FALSE(waylandAnswers("wl-missing", timeout));
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(waylandAnswers("wl-answers", timeout));
  if (runtime != nullptr) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

TEST(DisplayProbe, ARealXServerAnswers) {
  test::XvfbDisplay xvfb;
  if (xvfb.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
  EXPECT_TRUE(xServerAnswers(xvfb.display, 1000));
}

}  // namespace
}  // namespace kestrova
