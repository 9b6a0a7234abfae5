// What asking the caller's terminal costs: the first screen of a remote
// visit (start-up to the question) on a line handed over as descriptor 3,
// a pty or a socket, with ",auto" (the caller's end answering as a UTF-8
// terminal at 1,1 of an 80x25 screen does) against the same line without.
// Both are whole runs of the door. Ratios at the end.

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
// The door's last question, and a UTF-8 terminal's answers to them all.
constexpr std::string_view kLastQuestion = "\x1b[255;255H\x1b[6n";
constexpr std::string_view kAnswers = "\x1b[1;1R\x1b[1;1R\x1b[?62;22c\x1b[25;80R";

using bench_support::Line;
using bench_support::LineKind;
using bench_support::name;
using bench_support::openLine;

// Reads until the question has come, answering the door's questions once.
void readToQuestion(int fd) {
  std::string got;
  bool answered = false;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30'000) <= 0) std::abort();  // a stuck run
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      std::fprintf(stderr, "the line ended after %zu bytes: %s\n", got.size(), got.c_str());
      std::abort();
    }
    got.append(buffer, static_cast<std::size_t>(n));
    if (!answered && got.find(kLastQuestion) != std::string::npos) {
      answered = true;
      if (::write(fd, kAnswers.data(), kAnswers.size()) != static_cast<ssize_t>(kAnswers.size())) {
        std::abort();
      }
    }
    if (got.find(kQuestion) != std::string::npos) return;
  }
}

double runDoor(const std::filesystem::path& board, LineKind kind, const char* setting) {
  Line line = openLine(kind);
  const auto start = Clock::now();
  const pid_t pid =
      bench_support::startDoorOnHandedLine(KORVALI_PROGRAM, board, line.handed, setting);
  ::close(line.handed);
  readToQuestion(line.caller);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(line.caller);
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::map<std::string, std::vector<double>> autoSeconds;
std::map<std::string, std::vector<double>> plainSeconds;

// Each iteration runs the door with ",auto" and then without, so that
// both see the same load.
void BM_AutoFirstScreen(benchmark::State& state) {
  const auto kind = static_cast<LineKind>(state.range(0));
  const auto board = bench_support::makeFullWallBoard("korvali-auto-bench");
  for (auto _ : state) {
    const double probed = runDoor(board, kind, "fd:3,auto");
    const double plain = runDoor(board, kind, "fd:3");
    state.SetIterationTime(probed);
    autoSeconds[name(kind)].push_back(probed);
    plainSeconds[name(kind)].push_back(plain);
  }
  state.counters["plain_ms"] = median(plainSeconds[name(kind)]) * 1000;
  std::filesystem::remove_all(board);
}

constexpr int kPty = static_cast<int>(LineKind::kPty);
constexpr int kSocket = static_cast<int>(LineKind::kSocket);

BENCHMARK(BM_AutoFirstScreen)
    ->Arg(kPty)
    ->Arg(kSocket)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [line, probed] : autoSeconds) {
    const auto plain = plainSeconds.find(line);
    if (plain == plainSeconds.end()) continue;
    const double a = median(probed), p = median(plain->second);
    std::printf("| first screen on a %s, ,auto against none | %.2f ms against %.2f ms | %.2f |\n",
                line.c_str(), a * 1000, p * 1000, a / p);
  }
}
