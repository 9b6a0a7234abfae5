/*
 * Makes the display file and the board that shows it, then plays the caller for the door or for
 * cat and measures the run. Both runs read the pty's master through readUntil, stop the clock when
 * the awaited output has come, and reap the child with wait4 afterwards. The elapsed time
 * therefore leaves out the shutdown, while the CPU time covers the whole process.
 */
#include "support/display_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "support/bench_board.h"

namespace bench_support {

std::string displayFile(std::size_t megabytes) {
  // Whole lines only, so the file can fall short of the size asked for: 4 megabytes are 4194304
  // bytes, which gives 52428 lines and 4194240 bytes.
  const std::size_t lines = megabytes * 1024 * 1024 / 80;
  std::string text;
  text.reserve(lines * 80);
  char number[16];
  for (std::size_t i = 0; i < lines; ++i) {
    // Seven digits and a space, 70 letters and CR LF make 80 bytes; the modulo keeps the number at
    // seven digits.
    std::snprintf(number, sizeof number, "%07zu ", i % 10'000'000);
    text += number;
    for (std::size_t c = 0; c < 70; ++c) text.push_back(static_cast<char>('A' + (i + c) % 26));
    text += "\r\n";
  }
  return text;
}

std::filesystem::path makeDisplayBoard(std::string_view stem, std::size_t megabytes) {
  const std::filesystem::path board = makeBoardDirectory(stem);
  writeRemoteCaller(board);
  writeFile(board / "KORVALI.CTL", "Bracketl=[\r\nBracketr=]\r\n");
  const wall::WallRecord liner{.name = "Other ", .liner = "first liner", .times = 3};
  writeWall(board, {&liner, 1});
  const wall::UserTally tally{.name = "Other", .count = 3};
  writeTally(board, {&tally, 1});
  writeFile(board / "CUSTOM.ANS", displayFile(megabytes));
  return board;
}

Pty openRawPty() {
  Pty p;
  p.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master < 0 || ::grantpt(p.master) != 0 || ::unlockpt(p.master) != 0) std::abort();
  p.slave = ::open(::ptsname(p.master), O_RDWR | O_NOCTTY);
  if (p.slave < 0) std::abort();
  // Raw mode keeps the line discipline from turning LF into CR LF, which would make runCat's byte
  // count reach the file's size early.
  termios t{};
  ::tcgetattr(p.slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(p.slave, TCSANOW, &t);
  return p;
}

double cpuSeconds(const rusage& r) {
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(r.ru_utime) + seconds(r.ru_stime);
}

Run finishVisit(int caller, pid_t door, std::chrono::steady_clock::time_point start) {
  Run run;
  run.bytes = readUntil(caller, [](std::size_t, const std::string& tail) {
    return tail.find(kWallQuestion) != std::string::npos;
  });
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (::write(caller, "n", 1) != 1) std::abort();
  // Drains until end of input, so the door can't block on a full pty while it shuts down.
  readUntil(caller, [](std::size_t, const std::string&) { return false; });
  int status = 0;
  rusage usage{};
  ::wait4(door, &status, 0, &usage);
  ::close(caller);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  run.cpuSeconds = cpuSeconds(usage);
  return run;
}

Run runCat(const std::filesystem::path& file, std::size_t size) {
  Pty pty = openRawPty();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pty.slave, 1);
    ::execl("/bin/cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pty.slave);
  Run run;
  run.bytes = readUntil(pty.master,
                        [size](std::size_t total, const std::string&) { return total >= size; });
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ::close(pty.master);
  run.cpuSeconds = cpuSeconds(usage);
  return run;
}

std::int64_t displayMegabytes() {
  constexpr long kDefault = 4;
  constexpr long kMost = 64;
  const char* value = std::getenv("KORVALI_DISPLAY_BENCH_MB");
  if (value == nullptr) return kDefault;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  // Text without digits leaves end at value, and trailing text as in "4x" leaves it short of the
  // NUL, so both are refused like 0 or 65.
  if (end == value || *end != '\0' || n < 1 || n > kMost) {
    std::fprintf(stderr, "KORVALI_DISPLAY_BENCH_MB must be 1 to %ld\n", kMost);
    std::exit(2);
  }
  return n;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // For an even count this is the upper of the two middle values: 1, 2, 3, 4 give 3.
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace bench_support
