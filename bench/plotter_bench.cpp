// Sending to a plotter: the real kestrova -P on a plot file, through a
// pseudo-terminal to a simulated plotter (1024-byte buffer, XOFF with 256
// free) behind a simulated line at the program's speed, in bytes per second,
// CPU seconds per MB and the share of a core of the program, under
// each handshake; `cat` into the same pseudo-terminal is the floor. Also the
// CPU the program spends while the plotter holds it with XOFF, and the line
// protocols (CTS, DSR, DCD), which a pseudo-terminal cannot signal, through
// the port output with fake modem lines in this process (said so in the name),
// and the CPU continuous plotting spends watching an empty directory.
//
//   plotter_bench [benchmark options]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/plotter_simulator.h"
#include "core/settings_record.h"
#include "platform/ports/serial_line.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "plotter/continuous_plotting.h"
#include "plotter/port_output.h"

extern char** environ;

namespace {

using kestrova::test::PlotterModel;
using kestrova::test::SimulatedPlotter;

constexpr size_t kPlotBytes = 1 << 20;

std::string benchDir() {
  const std::string dir = KESTROVA_BENCH_DIR;
  mkdir(dir.c_str(), 0755);
  return dir + "/";
}

// One megabyte of HPGL, made once.
const std::string& plotPath() {
  static const std::string path = [] {
    const std::string p = benchDir() + "send1mb.plt";
    std::string text = "IN;SP1;";
    for (int i = 0; text.size() < kPlotBytes; ++i)
      text += "PU" + std::to_string(i * 37 % 10000) + "," + std::to_string(i * 91 % 7500) +
              ";PD" + std::to_string(i * 13 % 10000) + "," + std::to_string(i * 7 % 7500) + ";";
    text.resize(kPlotBytes);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }();
  return path;
}

// A copy of kestrova whose settings record sends at `baud` under `protocol`
// with `timeout` seconds: the record's fields patched at the marker, as
// saving defaults would write them.
std::string programWith(int32_t baud, int16_t protocol, int16_t timeout) {
  const std::string path = benchDir() + "kestrova-" + std::to_string(baud) + "-" +
                           std::to_string(protocol) + "-" + std::to_string(timeout);
  std::ifstream in(KESTROVA_EXE, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string marker = std::string("Self") + "Mod";
  const size_t at = bytes.find(marker + '\0');
  if (at == std::string::npos) return "";
  kestrova::SettingsRecord record;
  std::memcpy(&record, bytes.data() + at, sizeof record);
  record.baudRate = baud;
  record.plottingProtocol = protocol;
  record.plotterTimeout = timeout;
  std::memcpy(bytes.data() + at, &record, sizeof record);
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), 0755);
  return path;
}

struct ChildRun {
  int status = -1;
  double seconds = 0, cpu = 0;
};

double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Runs `argv` with COM1 on `device`, no terminal; wall and CPU time.
ChildRun runChild(std::vector<std::string> args, const std::string& device,
                  const std::string& stdoutPath = "/dev/null") {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"KESTROVA_COM1=" + device, "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ChildRun r;
  const double start = now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) return r;
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  r.seconds = now() - start;
  r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
          usage.ru_stime.tv_usec * 1e-6;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void report(benchmark::State& state, double seconds, double cpu, uint64_t bytes,
            SimulatedPlotter& plotter) {
  state.SetIterationTime(seconds);
  state.counters["bytes_per_s"] = benchmark::Counter(bytes / seconds);
  state.counters["cpu_s_per_MB"] = benchmark::Counter(cpu / (bytes / 1e6));
  // The program's user and system time over the send, as a share of one core.
  state.counters["cpu_percent"] = benchmark::Counter(100.0 * cpu / seconds);
  state.counters["overflows"] = benchmark::Counter(static_cast<double>(plotter.overflows()));
  state.counters["xoffs"] = benchmark::Counter(static_cast<double>(plotter.xoffsSent()));
  // Buffer Query's round trips (ESC.B answered), since the plotter started.
  state.counters["queries"] = benchmark::Counter(static_cast<double>(plotter.queries()));
  // A send that loses bytes is no figure at all. Where it happens through a
  // pseudo-terminal, look at the load: a simulated plotter that is not run
  // for a few milliseconds finds more in the pseudo-terminal at once than a
  // line could have brought it, and raises XOFF too late.
  if (plotter.overflows() > 0)
    state.SkipWithError(("the plotter lost " + std::to_string(plotter.overflows()) + " bytes").c_str());
}

// One `kestrova -P` of `path` (`bytes` long) to the plotter: a send that
// fails, or whose bytes do not all arrive, fails the benchmark.
void sendAndCheck(benchmark::State& state, const std::string& exe, const std::string& path,
                  uint64_t bytes, SimulatedPlotter& plotter) {
  const uint64_t before = plotter.arrived();
  ChildRun r = runChild({exe, "-P", path}, plotter.slaveName());
  if (r.status != 0) state.SkipWithError("kestrova -P failed");
  if (!plotter.waitForArrived(before + bytes, 5000))
    state.SkipWithError(("bytes missing: " + std::to_string(plotter.arrived() - before) + " of " +
                         std::to_string(bytes) + " arrived, " +
                         std::to_string(plotter.overflows()) + " lost to overflows")
                            .c_str());
  report(state, r.seconds, r.cpu, bytes, plotter);
}

// A plotter that takes everything at once: the line is all that limits.
PlotterModel bottomlessPlotter() {
  PlotterModel model;
  model.bufferSize = size_t{1} << 30;
  model.plotBytesPerSecond = 1e9;
  model.xonXoff = false;
  return model;
}

// The floor: cat writes the file into the pseudo-terminal as fast as it goes.
void BM_CatIntoPty(benchmark::State& state) {
  SimulatedPlotter plotter(bottomlessPlotter());
  for (auto _ : state) {
    const uint64_t before = plotter.arrived();
    const double start = now();
    ChildRun r = runChild({"/bin/cat", plotPath()}, "", plotter.slaveName());
    plotter.waitForArrived(before + kPlotBytes);
    report(state, now() - start, r.cpu, kPlotBytes, plotter);
  }
}
BENCHMARK(BM_CatIntoPty)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// kestrova -P of 1 MB at a line speed (arg 0) and handshake (arg 1) to a
// plotter that plots at arg 2 bytes a second (0: as fast as it comes).
void BM_KestrovaSend(benchmark::State& state) {
  const int32_t baud = static_cast<int32_t>(state.range(0));
  const int16_t protocol = static_cast<int16_t>(state.range(1));
  PlotterModel model;
  if (state.range(2) > 0)
    model.plotBytesPerSecond = static_cast<double>(state.range(2));
  else
    model = bottomlessPlotter();
  model.answersQuery = protocol == kestrova::kBufferQuery;
  model.xonXoff = protocol == kestrova::kXonXoff;
  // Behind a line at the program's speed, as a plotter is: a pseudo-terminal
  // alone hands a plotter at once what the line would bring it over
  // milliseconds.
  model.lineBaud = baud;
  SimulatedPlotter plotter(model);
  const std::string exe = programWith(baud, protocol, 10);
  for (auto _ : state) sendAndCheck(state, exe, plotPath(), kPlotBytes, plotter);
  state.SetLabel(protocol == 0 ? "blind" : protocol == 1 ? "xon/xoff" : "buffer query");
}
BENCHMARK(BM_KestrovaSend)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Args({4'000'000, kestrova::kBlindSend, 0})
    ->Args({4'000'000, kestrova::kXonXoff, 0})
    ->Args({4'000'000, kestrova::kBufferQuery, 0})
    ->Args({4'000'000, kestrova::kXonXoff, 200'000})
    ->Args({4'000'000, kestrova::kBufferQuery, 200'000})
    ->Args({230400, kestrova::kXonXoff, 0})
    ->Args({230400, kestrova::kXonXoff, 16'000});

// The share of a core kestrova -P takes at a line speed (arg 0) under a
// handshake (arg 1): four seconds of line (at most 1 MB) to a plotter behind
// the line that takes everything at once (and says so when asked), so the
// line is all that limits.
void sendAtSpeed(benchmark::State& state, int16_t protocol) {
  const int32_t baud = static_cast<int32_t>(state.range(0));
  const size_t bytes = std::min<size_t>(kPlotBytes, static_cast<size_t>(baud) / 10 * 4);
  const std::string path = benchDir() + "send-" + std::to_string(bytes) + ".plt";
  {
    std::ifstream in(plotPath(), std::ios::binary);
    std::string text(bytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(bytes));
    std::ofstream(path, std::ios::binary) << text;
  }
  PlotterModel model = bottomlessPlotter();
  model.xonXoff = protocol == kestrova::kXonXoff;
  model.answersQuery = protocol == kestrova::kBufferQuery;
  model.lineBaud = baud;
  SimulatedPlotter plotter(model);
  const std::string exe = programWith(baud, protocol, 10);
  for (auto _ : state) sendAndCheck(state, exe, path, bytes, plotter);
}
void BM_KestrovaSendXonXoffAtSpeed(benchmark::State& state) {
  sendAtSpeed(state, kestrova::kXonXoff);
}
void BM_KestrovaSendBlindAtSpeed(benchmark::State& state) {
  sendAtSpeed(state, kestrova::kBlindSend);
}
void BM_KestrovaSendBufferQueryAtSpeed(benchmark::State& state) {
  sendAtSpeed(state, kestrova::kBufferQuery);
}
#define KESTROVA_AT_SPEEDS(bm)          \
  BENCHMARK(bm)                         \
      ->UseManualTime()                 \
      ->Unit(benchmark::kMillisecond)   \
      ->Iterations(1)                   \
      ->Arg(9600)                       \
      ->Arg(38400)                      \
      ->Arg(115200)                     \
      ->Arg(460800)                     \
      ->Arg(1'000'000)                  \
      ->Arg(4'000'000)
KESTROVA_AT_SPEEDS(BM_KestrovaSendXonXoffAtSpeed);
KESTROVA_AT_SPEEDS(BM_KestrovaSendBlindAtSpeed);
KESTROVA_AT_SPEEDS(BM_KestrovaSendBufferQueryAtSpeed);

// Ten sends of 1 MB under Xon/Xoff to a plotter slower than the line.
void BM_KestrovaSendTenMegabytesToASlowerPlotter(benchmark::State& state) {
  PlotterModel model;
  model.plotBytesPerSecond = static_cast<double>(state.range(1));
  model.lineBaud = state.range(0);
  SimulatedPlotter plotter(model);
  const std::string exe = programWith(static_cast<int32_t>(state.range(0)), kestrova::kXonXoff, 10);
  for (auto _ : state) {
    double seconds = 0, cpu = 0;
    bool whole = true;
    for (int run = 0; run < 10; ++run) {
      plotter.clearReceived();
      const uint64_t before = plotter.arrived();
      ChildRun r = runChild({exe, "-P", plotPath()}, plotter.slaveName());
      whole = whole && r.status == 0 && plotter.waitForArrived(before + kPlotBytes, 5000);
      seconds += r.seconds;
      cpu += r.cpu;
    }
    state.counters["all_whole"] = whole && plotter.overflows() == 0 ? 1 : 0;
    if (!whole) state.SkipWithError("a send did not arrive whole");
    report(state, seconds, cpu, 10 * kPlotBytes, plotter);
  }
}
BENCHMARK(BM_KestrovaSendTenMegabytesToASlowerPlotter)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Args({2'000'000, 150'000});

// The program held by XOFF from a plotter that never releases it: the CPU it
// spends waiting (the send ends with the 5-second timeout).
void BM_KestrovaHeldByXoff(benchmark::State& state) {
  PlotterModel model;
  model.plotBytesPerSecond = 0;
  SimulatedPlotter plotter(model);
  const std::string exe = programWith(115200, kestrova::kXonXoff, 5);
  for (auto _ : state) {
    ChildRun r = runChild({exe, "-P", plotPath()}, plotter.slaveName());
    state.SetIterationTime(r.seconds);
    state.counters["cpu_percent"] = benchmark::Counter(100.0 * r.cpu / r.seconds);
    state.counters["exit_status"] = r.status;
  }
}
BENCHMARK(BM_KestrovaHeldByXoff)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

struct HighModemLines : kestrova::ModemLines {
  bool read(int, int& bits) override {
    bits = kestrova::kModemCts | kestrova::kModemDsr | kestrova::kModemDcd;
    return true;
  }
};

// In this process: the port output under a line protocol with its line high.
void BM_InProcessLineProtocol(benchmark::State& state) {
  SimulatedPlotter plotter(bottomlessPlotter());
  HighModemLines lines;
  kestrova::setModemLinesSource(&lines);
  setenv("KESTROVA_COM1", plotter.slaveName().c_str(), 1);
  kestrova::settings.plotterPort = 1;
  kestrova::settings.baudRate = 4'000'000;
  kestrova::settings.plottingProtocol = static_cast<int16_t>(state.range(0));
  std::vector<uint8_t> data(kPlotBytes, 'x');
  for (auto _ : state) {
    const uint64_t before = plotter.arrived();
    struct rusage a, b;
    getrusage(RUSAGE_THREAD, &a);
    const double start = now();
    kestrova::openPlotterPort();
    size_t done = 0;
    while (done < data.size()) {
      size_t sent = 0;
      if (kestrova::putBytesToPlotterPort(data.data() + done, data.size() - done, sent) !=
          kestrova::kPutSent)
        break;
      done += sent;
    }
    kestrova::closePlotterPort();
    const double seconds = now() - start;
    getrusage(RUSAGE_THREAD, &b);
    plotter.waitForArrived(before + kPlotBytes, 5000);
    const double cpu = (b.ru_utime.tv_sec - a.ru_utime.tv_sec) +
                       (b.ru_utime.tv_usec - a.ru_utime.tv_usec) * 1e-6 +
                       (b.ru_stime.tv_sec - a.ru_stime.tv_sec) +
                       (b.ru_stime.tv_usec - a.ru_stime.tv_usec) * 1e-6;
    report(state, seconds, cpu, done, plotter);
  }
  kestrova::setModemLinesSource(nullptr);
  state.SetLabel(state.range(0) == kestrova::kCtsHigh   ? "cts, in process"
                 : state.range(0) == kestrova::kDsrHigh ? "dsr, in process"
                                                        : "dcd, in process");
}
BENCHMARK(BM_InProcessLineProtocol)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(kestrova::kCtsHigh)
    ->Arg(kestrova::kDsrHigh)
    ->Arg(kestrova::kDcdHigh);


// In this process: continuous plotting watching an empty directory for ten
// seconds, the CPU it spends (inotify, and the rescans alone).
std::atomic<bool> gLeaveWatch{false};
int leaveWatchKey() {
  return gLeaveWatch ? kestrova::kKeyEsc : 0;
}

void BM_InProcessWatchIdle(benchmark::State& state) {
  const std::string dir = benchDir() + "watched/";
  mkdir(dir.c_str(), 0755);
  kestrova::startHeadlessScreen();
  kestrova::setWatchKeySource(leaveWatchKey);
  for (auto _ : state) {
    gLeaveWatch = false;
    std::thread timer([] {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      gLeaveWatch = true;
    });
    struct rusage a, b;
    getrusage(RUSAGE_THREAD, &a);
    const double start = now();
    kestrova::watchDirectory(dir, false, false, state.range(0) != 0);
    const double seconds = now() - start;
    getrusage(RUSAGE_THREAD, &b);
    timer.join();
    const double cpu = (b.ru_utime.tv_sec - a.ru_utime.tv_sec) +
                       (b.ru_utime.tv_usec - a.ru_utime.tv_usec) * 1e-6 +
                       (b.ru_stime.tv_sec - a.ru_stime.tv_sec) +
                       (b.ru_stime.tv_usec - a.ru_stime.tv_usec) * 1e-6;
    state.SetIterationTime(seconds);
    state.counters["cpu_s_per_10s"] = benchmark::Counter(cpu * 10 / seconds);
  }
  kestrova::setWatchKeySource(nullptr);
  state.SetLabel(state.range(0) != 0 ? "inotify" : "rescans only");
}
BENCHMARK(BM_InProcessWatchIdle)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(1)
    ->Arg(0);

}  // namespace

BENCHMARK_MAIN();
