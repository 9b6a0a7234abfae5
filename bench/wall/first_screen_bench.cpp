// Time from the start of the korvali process to the end of its first
// screen (the last wall line), on a board with a full wall, in local mode.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string counted(std::string_view text, std::size_t capacity) {
  std::string field(capacity + 1, '\0');
  field[0] = static_cast<char>(text.size());
  field.replace(1, text.size(), text);
  return field;
}

std::filesystem::path makeBoard() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvali-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const std::filesystem::path board = pattern;
  std::string drop(742, '\0');
  drop.replace(0, 31, counted("Sysop", 30));
  drop[355] = 60;
  drop[421] = 1;
  writeFile(board / "PCEDOOR.DA0", drop);
  writeFile(board / "KORVALI.CTL",
            "Bracketl=[\r\nBracketr=]\r\nColor1=11\r\nColor2=08\r\nColor3=03\r\n");
  std::string wall;
  for (int i = 0; i < 11; ++i) {
    wall += counted("Writer", 30) + counted(i == 10 ? "LASTLINER" : "a liner on the wall", 60);
    wall += std::string("\x05\x00", 2);
  }
  writeFile(board / "WALLREC.DAT", wall);
  writeFile(board / "USERREC.DAT", counted("Writer", 30) + std::string("\x0b\x00", 2));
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
