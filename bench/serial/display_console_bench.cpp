// What the local console's mirror costs a display: the same whole visit
// as display_send_bench (a large CUSTOM.ANS to a caller on a pty), run
// with no one watching the console (stdout on the null device, no console
// socket) and with a sysop's console attached to DOOR_CONSOLE (a client
// that connects as soon as the socket is there and reads every frame),
// against cat of the same file. Each iteration runs all three in turn, so
// they share the load.
//
// KORVALI_DISPLAY_BENCH_MB sets another file size (1 to 64 megabytes);
// KORVALI_BENCH_PROGRAM runs another build of the door (an older one, to
// compare); KORVALI_BENCH_ITERATIONS sets how many rounds (default 5), as
// for a run under KORVALI_BENCH_DOOR_UNDER (bench/support).

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_board.h"
#include "support/display_run.h"
#include "support/door_process.h"

namespace {

namespace fs = std::filesystem;
using bench_support::median;
using bench_support::openRawPty;
using bench_support::Run;
using bench_support::runCat;
using Clock = std::chrono::steady_clock;

fs::path makeBoard(std::size_t megabytes) {
  const fs::path board = bench_support::makeDisplayBoard("korvali-console-bench", megabytes);
  fs::permissions(board, fs::perms::owner_all);
  return board;
}

// The sysop's console: waits for the socket, says hello once the door
// has, and reads every frame until the door closes the connection.
pid_t startWatcher(const fs::path& socket) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  int fd = -1;
  for (int attempt = 0; attempt < 200000; ++attempt) {
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    ::close(fd);
    fd = -1;
    ::usleep(50);
  }
  if (fd < 0) ::_exit(1);
  char buffer[65536];
  if (::recv(fd, buffer, 8, MSG_WAITALL) != 8) ::_exit(2);
  if (::send(fd, buffer, 8, MSG_NOSIGNAL) != 8) ::_exit(3);  // its own hello back
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::_exit(0);
}

enum class Watch { kNobody, kConsole };

Run runDoor(const fs::path& board, Watch watch) {
  const fs::path socket = board / "console.sock";
  if (watch == Watch::kConsole) {
    ::setenv("DOOR_CONSOLE", ("unix:" + socket.string()).c_str(), 1);
  } else {
    ::unsetenv("DOOR_CONSOLE");
  }
  const auto pty = openRawPty();
  const auto start = Clock::now();
  const char* program = std::getenv("KORVALI_BENCH_PROGRAM");
  const pid_t pid = bench_support::startDoorOnHandedLine(
      program != nullptr ? program : KORVALI_PROGRAM, board, pty.slave);
  ::close(pty.slave);
  const pid_t watcher = watch == Watch::kConsole ? startWatcher(socket) : -1;
  const Run run = bench_support::finishVisit(pty.master, pid, start);
  if (watcher > 0) {
    int watcherStatus = 0;
    ::waitpid(watcher, &watcherStatus, 0);
    if (!WIFEXITED(watcherStatus) || WEXITSTATUS(watcherStatus) != 0) std::abort();
  }
  ::unsetenv("DOOR_CONSOLE");
  return run;
}

struct Figures {
  std::vector<double> throughput;
  std::vector<double> cpuPerMegabyte;
};
Figures nobodyFigures;
Figures consoleFigures;
Figures catFigures;

void note(const Run& run, double megabytes, Figures& f) {
  f.throughput.push_back(megabytes / run.seconds);
  f.cpuPerMegabyte.push_back(run.cpuSeconds * 1000 / megabytes);
}

void BM_DisplayWithAndWithoutAConsole(benchmark::State& state) {
  const auto megabytes = static_cast<std::size_t>(state.range(0));
  const fs::path board = makeBoard(megabytes);
  const auto size = fs::file_size(board / "CUSTOM.ANS");
  const double mb = double(size) / (1024 * 1024);
  for (auto _ : state) {
    const Run nobody = runDoor(board, Watch::kNobody);
    const Run console = runDoor(board, Watch::kConsole);
    const Run cat = runCat(board / "CUSTOM.ANS", size);
    note(nobody, mb, nobodyFigures);
    note(console, mb, consoleFigures);
    note(cat, mb, catFigures);
    state.SetIterationTime(nobody.seconds + console.seconds + cat.seconds);
  }
  fs::remove_all(board);
}

int iterations() {
  const char* value = std::getenv("KORVALI_BENCH_ITERATIONS");
  const int n = value != nullptr ? std::atoi(value) : 5;
  return std::clamp(n, 1, 100);
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t size = bench_support::displayMegabytes();
  benchmark::RegisterBenchmark("BM_DisplayWithAndWithoutAConsole", BM_DisplayWithAndWithoutAConsole)
      ->Arg(size)
      ->Iterations(iterations())
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (catFigures.throughput.empty()) return 0;
  const double catRate = median(catFigures.throughput);
  const double catCpu = median(catFigures.cpuPerMegabyte);
  const struct {
    const char* who;
    const Figures& f;
  } rows[] = {{"no one watching the console", nobodyFigures},
              {"a sysop's console attached", consoleFigures}};
  for (const auto& row : rows) {
    const double rate = median(row.f.throughput);
    const double cpu = median(row.f.cpuPerMegabyte);
    std::printf(
        "| display of %lld MB, %s, throughput | door %.1f MB/s, cat %.1f MB/s | %.3f |\n",
        static_cast<long long>(size), row.who, rate, catRate, rate / catRate);
    std::printf("| display of %lld MB, %s, CPU per MB | door %.1f ms, cat %.2f ms | %.1f |\n",
                static_cast<long long>(size), row.who, cpu, catCpu, cpu / catCpu);
  }
}
