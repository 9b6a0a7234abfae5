// The same 100 MB random file sent into rz over a pty, once by the door's
// sender and once by sz: throughput and CPU seconds per megabyte of each
// sender, and their ratios at the end.
//
// The door's side is its whole send path in this process: the send-file
// command, the state machine, the port layer, the UART driver, the virtual
// 16550 and the host line backend on the pty's master; rz sits on the
// other end. sz gets the same kind of pty (its stdin and stdout on the
// master). The CPU time is the sender's alone (rz's is not counted).
//
// KORVALI_ZMODEM_BENCH_MB sets a smaller file (1 to 100 megabytes) for
// profiling runs; the table's figures are made with the default 100.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/machine.h"
#include "door/io/caller_port.h"
#include "door/session/door_session.h"
#include "platform/bios/idle.h"
#include "platform/cpu/interrupts.h"
#include "platform/host/line_backend.h"
#include "platform/host/poll.h"
#include "platform/hw/machine.h"
#include "serial/port.h"
#include "serial/uart_driver.h"
#include "zmodem/send_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kDefaultMegabytes = 100;

std::size_t megabytesToSend() {
  const char* value = std::getenv("KORVALI_ZMODEM_BENCH_MB");
  if (value == nullptr) return kDefaultMegabytes;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || n < 1 || n > long{kDefaultMegabytes}) {
    std::fprintf(stderr, "KORVALI_ZMODEM_BENCH_MB must be 1 to %zu\n", kDefaultMegabytes);
    std::exit(2);
  }
  return static_cast<std::size_t>(n);
}

const std::size_t kMegabytes = megabytesToSend();
const double kMegabytesSent = static_cast<double>(kMegabytes);

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;
  bool ok = false;
};

double cpuOf(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Pty {
  int master = -1;
  int slave = -1;
};

Pty openPty() {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) std::abort();
  p.slave = open(ptsname(p.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  tcgetattr(p.slave, &t);
  cfmakeraw(&t);
  tcsetattr(p.slave, TCSANOW, &t);
  return p;
}

// A program with the given stdin/stdout in a directory; stderr to /dev/null.
pid_t spawn(const std::vector<std::string>& args, int in, int out, const fs::path& cwd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(cwd.c_str()) != 0) _exit(126);
  setsid();
  dup2(in, 0);
  dup2(out, 1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

struct Files {
  Files() {
    char pattern[] = "/tmp/korvali-zmodem-bench-XXXXXX";
    dir = mkdtemp(pattern);
    fs::create_directories(dir / "in");
    // Four bytes from each draw: made before the clock starts, but a
    // profile of the run need not be a quarter random numbers.
    std::mt19937 random(42);
    std::string bytes(kMegabytes * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      const auto word = static_cast<std::uint32_t>(random());
      std::memcpy(bytes.data() + i, &word, 4);
    }
    std::ofstream(dir / "file.bin", std::ios::binary) << bytes;
  }
  ~Files() { fs::remove_all(dir); }
  bool arrived() const {
    return fs::exists(dir / "in" / "file.bin") &&
           fs::file_size(dir / "in" / "file.bin") == kMegabytes * 1024 * 1024;
  }
  fs::path dir;
};

Files& files() {
  static Files f;
  return f;
}

Run runDoor() {
  Files& f = files();
  fs::remove(f.dir / "in" / "file.bin");
  Pty pty = openPty();
  const pid_t rz = spawn({"rz", "-y", "-q"}, pty.slave, pty.slave, f.dir / "in");
  close(pty.slave);

  platform::bios::installIdleService(platform::host::pollOnce);
  auto line = std::make_unique<platform::host::LineBackend>(
      pty.master, pty.master, platform::host::LineKind::kPtyMaster, platform::host::Telnet::kOff);
  platform::hw::Uart16550& uart =
      app::plugSerialCard(0, platform::hw::UartVariant::k16550A, line.get());
  line->setListener([&uart] { uart.lineChanged(); });
  const int hook = platform::host::addRoundHook([] { platform::cpu::deliverInterrupts(); });
  serial::installUartDriver();
  serial::uartPrepareFifo(0x3F8);
  serial::portCreate(door::io::callerPort, 0, 5000, 5000);
  serial::portEnableFlowControl(door::io::callerPort, 4000, 500,
                                serial::kFlowRxRts | serial::kFlowTxCts);
  serial::portSetDtr(door::io::callerPort, true);
  serial::portSetRts(door::io::callerPort, true);
  door::session::session().localMode = false;
  door::session::session().carrierCheck = false;

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = Clock::now();
  Run run;
  run.ok = zmodem::zmodemSendFile((f.dir / "file.bin").string());
  int status = 0;
  while (waitpid(rz, &status, WNOHANG) == 0) platform::host::pollOnce(20);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  run.cpuSeconds = cpuOf(after) - cpuOf(before);
  run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 && f.arrived();

  door::io::callerPort = nullptr;
  serial::resetPortLayer();
  platform::hw::resetMachine();
  platform::host::removeRoundHook(hook);
  line.reset();
  return run;
}

Run runSz() {
  Files& f = files();
  fs::remove(f.dir / "in" / "file.bin");
  Pty pty = openPty();
  const pid_t rz = spawn({"rz", "-y", "-q"}, pty.slave, pty.slave, f.dir / "in");
  close(pty.slave);
  const auto start = Clock::now();
  const pid_t sz =
      spawn({"sz", "-q", (f.dir / "file.bin").string()}, pty.master, pty.master, f.dir);
  close(pty.master);
  int status = 0;
  rusage usage{};
  wait4(sz, &status, 0, &usage);
  int rzStatus = 0;
  waitpid(rz, &rzStatus, 0);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpuSeconds = cpuOf(usage);
  run.ok = WIFEXITED(rzStatus) && WEXITSTATUS(rzStatus) == 0 && f.arrived();
  return run;
}

Run doorRun;
Run szRun;

void report(benchmark::State& state, const Run& run) {
  state.SetIterationTime(run.seconds);
  state.counters["MB/s"] = kMegabytesSent / run.seconds;
  state.counters["cpu_s_per_MB"] = run.cpuSeconds / kMegabytesSent;
  if (!run.ok) state.SkipWithError("the file did not arrive identical");
}

void BM_DoorSendsIntoRz(benchmark::State& state) {
  for (auto _ : state) report(state, doorRun = runDoor());
}
void BM_SzSendsIntoRz(benchmark::State& state) {
  for (auto _ : state) report(state, szRun = runSz());
}

BENCHMARK(BM_DoorSendsIntoRz)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SzSendsIntoRz)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (doorRun.seconds > 0 && szRun.seconds > 0) {
    const double doorRate = kMegabytesSent / doorRun.seconds;
    const double szRate = kMegabytesSent / szRun.seconds;
    const double doorCpu = doorRun.cpuSeconds / kMegabytesSent;
    const double szCpu = szRun.cpuSeconds / kMegabytesSent;
    std::printf(
        "| Zmodem %zu MB into rz over a pty, throughput | door %.1f MB/s, sz %.1f MB/s | %.3f |\n",
        kMegabytes, doorRate, szRate, doorRate / szRate);
    std::printf(
        "| Zmodem %zu MB into rz over a pty, CPU per MB | door %.1f ms, sz %.1f ms | %.1f |\n",
        kMegabytes, doorCpu * 1000, szCpu * 1000, doorCpu / szCpu);
  }
  return 0;
}
