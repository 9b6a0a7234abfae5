// korvali-wall ibol import of an area of 1000 and of 10 000 posts from
// other boards, all new: the whole run's time and the process's peak
// resident memory, so that time grows with the area and memory does not.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

// Writes by the string's length, so the NULs in a post's header reach the disk.
void put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A post laid out as another board writes it: the 190-byte header, then
// the body and its NUL.
std::string message(int i) {
  // Starts as NULs, and each replace below overwrites exactly as many bytes as it puts in, so the
  // header stays 190 bytes and the later offsets hold. The longest name, "Writer 96", takes 9 of
  // the 36 bytes before the next field.
  std::string out(190, '\0');
  const std::string from = "Writer " + std::to_string(i % 97);
  out.replace(0, from.size(), from);
  out.replace(36, 9, "IBBS1LINE");
  out.replace(72, 17, "InterBBS Oneliner");
  out.replace(144, 19, "02 Jan 27  20:41:07");
  out[164 + 2 * 7] = 21;  // origZone
  const std::string board = "Board " + std::to_string(i % 13);
  // The serial 100000 + i differs for each post of an area, while names and boards repeat: post
  // 100 is by Writer 3 of Board 9 with serial 100100.
  out += "\x01MSGID: 21:3/" + std::to_string(i % 13) + " " + std::to_string(100000 + i) +
         "\rAuthor: " + from + "\rSource: " + board + "\rOneliner: |1" + std::to_string(i % 6) +
         "liner number " + std::to_string(i) + " of the bench\r--- bench\r * Origin: " + board +
         " (21:3/" + std::to_string(i % 13) + ")\rSEEN-BY: 3/1 1/100\r";
  out += '\0';
  return out;
}

std::filesystem::path makeArea(int count) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("ibol-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "area");
  put(dir / "KORVALI.CTL", "");
  put(dir / "IBOL.CFG", "Area=area\nBoard=Bench Board\nAddress=21:1/100\n");
  put(dir / "area" / "1.msg", "");
  // Numbering goes on after 1.msg, so 1000 posts become 2.msg to 1001.msg.
  for (int i = 0; i < count; ++i) put(dir / "area" / (std::to_string(i + 2) + ".msg"), message(i));
  return dir;
}

struct Run {
  double seconds = 0;
  long peakKib = 0;
};

Run importOnce(const std::filesystem::path& dir) {
  // Drops what an earlier iteration may have left, so that each run starts without these three
  // files; remove just returns false when one is absent, as on the first run.
  for (const char* name : {"IBOL.STA", "IBOL.SRC", "WALLREC.DAT"})
    std::filesystem::remove(dir / name);
  const std::string dirOption = "--dir=" + dir.string();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(127);
    ::execl(KORVALI_WALL_PROGRAM, KORVALI_WALL_PROGRAM, dirOption.c_str(), "ibol", "import",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so its peak isn't mixed with that of other runs. A
  // child that couldn't redirect its output or exec ends with 127, which stops the benchmark here.
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

std::map<int, Run> best;

void BM_IbolImport(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::filesystem::path dir = makeArea(count);
  // The huge time makes the first run replace it. The lowest time and the highest peak are kept
  // separately, so they can come from different runs.
  Run fastest{1e9, 0};
  for (auto _ : state) {
    const Run run = importOnce(dir);
    state.SetIterationTime(run.seconds);
    if (run.seconds < fastest.seconds) fastest.seconds = run.seconds;
    fastest.peakKib = std::max(fastest.peakKib, run.peakKib);
  }
  state.counters["peak_rss_kib"] = static_cast<double>(fastest.peakKib);
  best[count] = fastest;
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_IbolImport)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A benchmark filter may have run just one of the sizes; the ratios need both.
  if (best.contains(1000) && best.contains(10000)) {
    const Run& small = best[1000];
    const Run& large = best[10000];
    std::printf(
        "| ibol import, 10 000 posts | %.3f s, peak RSS %ld KiB | time %.1fx and peak RSS "
        "%.2fx those of 1000 posts |\n",
        large.seconds, large.peakKib, large.seconds / small.seconds,
        static_cast<double>(large.peakKib) / static_cast<double>(small.peakKib));
  }
  return 0;
}
