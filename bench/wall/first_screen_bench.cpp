// Time from the start of the korvali process to the end of its first
// screen (the last wall line), on a board with a full wall, in local mode.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_board.h"

namespace {

std::filesystem::path makeBoard() {
  const std::filesystem::path board = bench_support::makeBoardDirectory("korvali-bench");
  door::session::DropRecord drop;
  drop.setUserName("Sysop");
  drop.setMinutesLeft(60);
  drop.setLocalFlag(true);
  bench_support::writeDropFile(board, drop);
  bench_support::writeFile(board / "KORVALI.CTL",
                           "Bracketl=[\r\nBracketr=]\r\nColor1=11\r\nColor2=08\r\nColor3=03\r\n");
  std::vector<wall::WallRecord> records;
  for (int i = 0; i < 11; ++i) {
    records.push_back(
        {.name = "Writer", .liner = i == 10 ? "LASTLINER" : "a liner on the wall", .times = 5});
  }
  bench_support::writeWall(board, records);
  const wall::UserTally tally{.name = "Writer", .count = 11};
  bench_support::writeTally(board, {&tally, 1});
  return board;
}

// Starts the program and reads its transcript until the last wall line
// has ended; returns the seconds that took.
double firstScreenSeconds(const std::filesystem::path& board) {
  int keys[2], out[2];
  if (::pipe(keys) != 0 || ::pipe(out) != 0) std::abort();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(keys[0], 0);
    ::dup2(out[1], 1);
    ::close(keys[1]);
    ::close(out[0]);
    if (::chdir(board.c_str()) != 0) ::_exit(127);
    ::unsetenv("PCEXPRESS");
    ::execl(KORVALI_PROGRAM, KORVALI_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(keys[0]);
  ::close(out[1]);
  std::string transcript;
  char buffer[4096];
  for (;;) {
    const auto marker = transcript.find("LASTLINER");
    if (marker != std::string::npos && transcript.find("\r\n", marker) != std::string::npos) break;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) std::abort();  // ended before showing its wall
    transcript.append(buffer, static_cast<std::size_t>(n));
  }
  const auto end = std::chrono::steady_clock::now();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(keys[1]);
  ::close(out[0]);
  return std::chrono::duration<double>(end - start).count();
}

void BM_FirstScreen(benchmark::State& state) {
  const std::filesystem::path board = makeBoard();
  for (auto _ : state) state.SetIterationTime(firstScreenSeconds(board));
  std::filesystem::remove_all(board);
}

}  // namespace

BENCHMARK(BM_FirstScreen)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
