#pragma once
// The pieces of the display benchmarks: a board whose caller is shown a
// large CUSTOM.ANS, a raw pty for the caller's side, reading that side,
// cat of the same file as the yardstick, and the figures' medians.

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bench_support {

inline constexpr std::string_view kWallQuestion = "Do You Want To Add A Liner?";

// Numbered 80-byte lines, CR LF after each.
std::string displayFile(std::size_t megabytes);

// A remote ANSI caller on COM1 with a one-liner wall, and the display file
// of that many megabytes as CUSTOM.ANS, in a fresh directory named by stem.
std::filesystem::path makeDisplayBoard(std::string_view stem, std::size_t megabytes);

struct Pty {
  int master = -1;
  int slave = -1;
};

// A pty pair with the slave in raw mode; aborts when there is none.
Pty openRawPty();

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;
  std::size_t bytes = 0;
};

double cpuSeconds(const rusage& r);

// Reads fd until done(received bytes, the last 256 of them) or end of
// input; how many bytes came. A minute with nothing is a stuck run.
template <typename Done>
std::size_t readUntil(int fd, Done done) {
  std::vector<char> buffer(65536);
  std::string tail;
  std::size_t total = 0;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60'000) <= 0) std::abort();
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) return total;  // EIO once the other side is closed
    total += static_cast<std::size_t>(n);
    tail.append(buffer.data(), static_cast<std::size_t>(n));
    if (tail.size() > 256) tail.erase(0, tail.size() - 256);
    if (done(total, tail)) return total;
  }
}

// The caller's side of a visit to the door (pid door) on fd caller, begun
// at start: the display up to the wall's question, timed; then "n", the
// rest, and the door's CPU time once it has ended well (any other end
// aborts). Closes caller.
Run finishVisit(int caller, pid_t door, std::chrono::steady_clock::time_point start);

// cat of file (size bytes) into a raw pty, timed until all of it is read.
Run runCat(const std::filesystem::path& file, std::size_t size);

// KORVALI_DISPLAY_BENCH_MB, 1 to 64 (4 when unset); a wrong value ends
// the program.
std::int64_t displayMegabytes();

double median(std::vector<double> values);

}  // namespace bench_support
