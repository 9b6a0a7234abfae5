// The first screen of a remote visit (start-up to the last byte before the
// door waits for the caller's answer) on a caller's line the board hands over as descriptor 3, a pty or
// a socket, against cat writing the same bytes into the same kind of line:
// both are whole processes, start to last byte. Ratios at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bench_board.h"
#include "support/door_process.h"
#include "support/handed_line.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";

using bench_support::Line;
using bench_support::LineKind;
using bench_support::name;
using bench_support::openLine;

// Reads until done(bytes so far) or end of input.
template <typename Done>
std::string readUntil(int fd, Done done) {
  std::string got;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30'000) <= 0) std::abort();  // a stuck run
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
    if (done(got)) return got;
  }
}

struct Run {
  double seconds = 0;
  std::string bytes;
};

// The whole first screen: everything up to the question and what follows
// it until the door waits for the caller's key (the line stays quiet).
std::string captureScreen(const std::filesystem::path& board, LineKind kind) {
  Line line = openLine(kind);
  const pid_t pid = bench_support::startDoorOnHandedLine(KORVALI_PROGRAM, board, line.handed);
  ::close(line.handed);
  std::string screen = readUntil(
      line.caller, [](const std::string& got) { return got.find(kQuestion) != std::string::npos; });
  char buffer[65536];
  for (pollfd p{line.caller, POLLIN, 0}; ::poll(&p, 1, 200) > 0; p.revents = 0) {
    const ssize_t n = ::read(line.caller, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(line.caller);
  return screen;
}

// The door's run until its whole first screen has arrived.
Run runDoor(const std::filesystem::path& board, std::size_t size, LineKind kind) {
  Line line = openLine(kind);
  const auto start = Clock::now();
  const pid_t pid = bench_support::startDoorOnHandedLine(KORVALI_PROGRAM, board, line.handed);
  ::close(line.handed);
  Run run;
  run.bytes = readUntil(line.caller, [size](const std::string& got) { return got.size() >= size; });
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(line.caller);
  return run;
}

Run runCat(const std::filesystem::path& file, std::size_t size, LineKind kind) {
  Line line = openLine(kind);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(line.handed, 1);
    ::execl("/bin/cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(line.handed);
  Run run;
  run.bytes = readUntil(line.caller, [size](const std::string& got) { return got.size() >= size; });
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::waitpid(pid, nullptr, 0);
  ::close(line.caller);
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::map<std::string, std::vector<double>> doorSeconds;
std::map<std::string, std::vector<double>> catSeconds;

// Each iteration runs the door until its whole first screen has come,
// then cat of the same bytes (captured once), so that both see the same
// load; a whole start is about a millisecond, and the medians of many hold
// still on a busy machine.
void BM_FirstScreen(benchmark::State& state) {
  const auto kind = static_cast<LineKind>(state.range(0));
  const auto board = bench_support::makeFullWallBoard("korvali-remote-bench");
  const std::string bytes = captureScreen(board, kind);
  bench_support::writeFile(board / "screen.bin", bytes);
  for (auto _ : state) {
    const Run door = runDoor(board, bytes.size(), kind);
    const Run cat = runCat(board / "screen.bin", bytes.size(), kind);
    state.SetIterationTime(door.seconds);
    doorSeconds[name(kind)].push_back(door.seconds);
    catSeconds[name(kind)].push_back(cat.seconds);
  }
  state.counters["bytes"] = double(bytes.size());
  state.counters["cat_ms"] = median(catSeconds[name(kind)]) * 1000;
  std::filesystem::remove_all(board);
}

constexpr int kPty = static_cast<int>(LineKind::kPty);
constexpr int kSocket = static_cast<int>(LineKind::kSocket);

BENCHMARK(BM_FirstScreen)
    ->Arg(kPty)
    ->Arg(kSocket)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [line, door] : doorSeconds) {
    const auto cat = catSeconds.find(line);
    if (cat == catSeconds.end()) continue;
    const double d = median(door), c = median(cat->second);
    // A row of the table scripts/bench.sh prints.
    std::printf("| first screen of a remote visit on a %s | door %.2f ms, cat %.2f ms | %.2f |\n",
                line.c_str(), d * 1000, c * 1000, d / c);
  }
}
