// A large display file sent by the door to a remote caller on a pty,
// against cat of the same file into the same kind of pty: throughput and
// CPU time per megabyte of each, and their ratios at the end; and the same
// visit on the pty the door makes itself (DOOR_COM1=pty) against the pty
// handed over.
//
// The door's run is a whole visit: start-up, the file as CUSTOM.ANS (each
// byte through the port layer, the UART driver and the virtual UART, and
// mirrored on the local console), the wall, the caller's "n", shutdown.
// The clock stops when the question after the file has arrived; the CPU
// time is the reaped process's, start to end.
//
// KORVALI_DISPLAY_BENCH_MB sets another file size (1 to 64 megabytes), for
// profiling runs under KORVALI_BENCH_DOOR_UNDER (bench/support); the
// table's figures are made with the default 4.

#include <benchmark/benchmark.h>
#include <fcntl.h>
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
#include "support/display_run.h"
#include "support/door_process.h"

namespace {

using bench_support::median;
using bench_support::openRawPty;
using bench_support::Run;
using bench_support::runCat;
using Clock = std::chrono::steady_clock;

std::filesystem::path makeBoard(std::size_t megabytes) {
  return bench_support::makeDisplayBoard("korvali-serial-bench", megabytes);
}

Run runDoor(const std::filesystem::path& board) {
  const auto pty = openRawPty();
  const auto start = Clock::now();
  const pid_t pid = bench_support::startDoorOnHandedLine(KORVALI_PROGRAM, board, pty.slave);
  ::close(pty.slave);
  return bench_support::finishVisit(pty.master, pid, start);
}

// The door on the pty it makes itself (DOOR_COM1=pty): the caller opens
// the pty the door names on stderr, as a caller's terminal program would.
Run runDoorOnItsOwnPty(const std::filesystem::path& board) {
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) std::abort();
  const auto start = Clock::now();
  const pid_t pid = bench_support::startDoorOnItsOwnPty(KORVALI_PROGRAM, board, errors[1]);
  ::close(errors[1]);
  constexpr std::string_view kNotice = "korvali: COM1 on ";
  std::string said;
  std::size_t end = std::string::npos;
  while (end == std::string::npos) {
    char buffer[256];
    const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
    if (n <= 0) std::abort();  // the door ended without naming its pty
    said.append(buffer, static_cast<std::size_t>(n));
    const auto at = said.find(kNotice);
    if (at != std::string::npos) end = said.find('\n', at);
  }
  const auto at = said.find(kNotice) + kNotice.size();
  const int caller = ::open(said.substr(at, end - at).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (caller < 0) std::abort();
  const Run run = bench_support::finishVisit(caller, pid, start);
  ::close(errors[0]);
  return run;
}

// Per file size in megabytes: megabytes per second and CPU milliseconds
// per megabyte of every iteration.
struct Figures {
  std::vector<double> throughput;
  std::vector<double> cpuPerMegabyte;
};
std::map<std::int64_t, Figures> doorFigures;
std::map<std::int64_t, Figures> catFigures;
std::map<std::int64_t, Figures> ownPtyFigures;

void report(benchmark::State& state, const Run& run, std::size_t fileBytes, Figures& f) {
  state.SetIterationTime(run.seconds);
  const double megabytes = double(fileBytes) / (1024 * 1024);
  f.throughput.push_back(megabytes / run.seconds);
  f.cpuPerMegabyte.push_back(run.cpuSeconds * 1000 / megabytes);
  state.counters["MB/s"] = f.throughput.back();
  state.counters["cpu_ms_per_MB"] = f.cpuPerMegabyte.back();
  state.counters["bytes_read"] = double(run.bytes);
}

// Every iteration of one way of showing the file, its figures kept by size.
template <typename RunOnce>
void measure(benchmark::State& state, std::map<std::int64_t, Figures>& figures, RunOnce runOnce) {
  const auto megabytes = static_cast<std::size_t>(state.range(0));
  const auto board = makeBoard(megabytes);
  const auto size = std::filesystem::file_size(board / "CUSTOM.ANS");
  for (auto _ : state) report(state, runOnce(board, size), size, figures[state.range(0)]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  std::filesystem::remove_all(board);
}

void BM_DoorSendsDisplayFile(benchmark::State& state) {
  measure(state, doorFigures,
          [](const std::filesystem::path& board, std::size_t) { return runDoor(board); });
}

void BM_DoorOnItsOwnPty(benchmark::State& state) {
  measure(state, ownPtyFigures, [](const std::filesystem::path& board, std::size_t) {
    return runDoorOnItsOwnPty(board);
  });
}

void BM_CatIntoPty(benchmark::State& state) {
  measure(state, catFigures, [](const std::filesystem::path& board, std::size_t size) {
    return runCat(board / "CUSTOM.ANS", size);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t size = bench_support::displayMegabytes();
  const struct {
    const char* name;
    void (*function)(benchmark::State&);
  } benchmarks[] = {{"BM_DoorSendsDisplayFile", BM_DoorSendsDisplayFile},
                    {"BM_DoorOnItsOwnPty", BM_DoorOnItsOwnPty},
                    {"BM_CatIntoPty", BM_CatIntoPty}};
  for (const auto& b : benchmarks) {
    benchmark::RegisterBenchmark(b.name, b.function)
        ->Arg(size)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Door against cat, by the medians, for every file size run for both.
  for (const auto& [megabytes, door] : doorFigures) {
    const auto cat = catFigures.find(megabytes);
    if (cat == catFigures.end()) continue;
    const double doorRate = median(door.throughput), catRate = median(cat->second.throughput);
    const double doorCpu = median(door.cpuPerMegabyte), catCpu = median(cat->second.cpuPerMegabyte);
    // Rows of the table scripts/bench.sh prints.
    std::printf(
        "| display of %lld MB to a pty caller, throughput | door %.1f MB/s, cat %.1f MB/s "
        "| %.3f |\n",
        static_cast<long long>(megabytes), doorRate, catRate, doorRate / catRate);
    std::printf(
        "| display of %lld MB to a pty caller, CPU per MB | door %.1f ms, cat %.2f ms "
        "| %.1f |\n",
        static_cast<long long>(megabytes), doorCpu, catCpu, doorCpu / catCpu);
  }
  // The door's own pty line against a pty handed over, the same display.
  for (const auto& [megabytes, own] : ownPtyFigures) {
    const auto handed = doorFigures.find(megabytes);
    if (handed == doorFigures.end()) continue;
    const double ownRate = median(own.throughput), handedRate = median(handed->second.throughput);
    const double ownCpu = median(own.cpuPerMegabyte);
    const double handedCpu = median(handed->second.cpuPerMegabyte);
    std::printf(
        "| display of %lld MB on the door's own pty line against a pty handed over (fd:), "
        "throughput | pty %.1f MB/s, fd: %.1f MB/s | %.3f |\n",
        static_cast<long long>(megabytes), ownRate, handedRate, ownRate / handedRate);
    std::printf(
        "| display of %lld MB on the door's own pty line against a pty handed over (fd:), "
        "CPU per MB | pty %.1f ms, fd: %.1f ms | %.2f |\n",
        static_cast<long long>(megabytes), ownCpu, handedCpu, ownCpu / handedCpu);
  }
}
