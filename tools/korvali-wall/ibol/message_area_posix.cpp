/*
 * Lists, reads and creates the files of a message area, and provides the lock that keeps runs
 * apart. writeNewMessage builds on listMessages for its first number, and both readers share
 * readAndClose, which owns the descriptor from the call on. The functions do not take the lock
 * themselves, so a caller that needs the area to one run has to hold a RunLock around them.
 * Failures are told in problem, which is set but never cleared here.
 */
#include "ibol/message_area.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "korvali-wall/host_file.h"

namespace ibol {
namespace {

using korvali_wall::hostFailure;
using korvali_wall::syncDirectory;
using korvali_wall::writeAll;

std::optional<std::uint32_t> messageNumber(std::string_view name) {
  const std::size_t dot = name.find('.');
  // Nine digits give at most 999999999, which fits 32 bits. The name is split at its first dot, so
  // "12.msg.bak" fails the next test.
  if (dot == 0 || dot == std::string_view::npos || dot > 9) return std::nullopt;
  // The tosser takes only lower-case names; "N.MSG" is not one of its.
  if (name.substr(dot) != ".msg") return std::nullopt;
  std::uint32_t n = 0;
  for (char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

// Up to most bytes of fd, through interrupted reads, the buffer growing as
// they come; nothing with problem set on a read error. Closes fd.
template <typename Bytes>
std::optional<Bytes> readAndClose(int fd, std::size_t most, const std::filesystem::path& path,
                                  std::string& problem) {
  Bytes bytes;
  // Starts small and doubles up to most: for 10001 bytes the sizes are 4096, 8192 and 10001. A
  // full buffer of that last size ends the loop without another read.
  bytes.resize(std::min<std::size_t>(most, 4096));
  std::size_t held = 0;
  for (;;) {
    if (held == bytes.size()) {
      if (bytes.size() >= most) break;
      bytes.resize(std::min(bytes.size() * 2, most));
    }
    const ssize_t n = ::read(fd, bytes.data() + held, bytes.size() - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Worded before close, which may change errno.
      problem = hostFailure("cannot read", path);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    held += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the part of the buffer that was never filled.
  bytes.resize(held);
  return bytes;
}

}  // namespace

std::vector<std::uint32_t> listMessages(const std::filesystem::path& dir, std::string& problem) {
  std::vector<std::uint32_t> numbers;
  std::error_code error;
  std::filesystem::directory_iterator it(dir, error);
  if (error) {
    problem = "cannot read the area " + dir.string() + ": " + error.message();
    return numbers;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) {
      problem = "cannot read the area " + dir.string() + ": " + error.message();
      return {};
    }
    const auto n = messageNumber(it->path().filename().string());
    // Leaves out 0.msg as well as the highwater mark.
    if (n && *n > 1) numbers.push_back(*n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::optional<std::vector<std::uint8_t>> readMessageFile(const std::filesystem::path& path,
                                                         std::size_t limit, std::string& problem) {
  // With O_NOFOLLOW the open fails when the name itself is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    problem = hostFailure("cannot open", path);
    return std::nullopt;
  }
  struct stat st {};
  // Asks about the open descriptor and not the path, so the file tested is the one that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    problem = path.string() + " is not a plain file";
    return std::nullopt;
  }
  return readAndClose<std::vector<std::uint8_t>>(fd, limit + 1, path, problem);
}

std::uint32_t writeNewMessage(const std::filesystem::path& dir, std::string_view bytes,
                              std::string& problem) {
  const std::vector<std::uint32_t> numbers = listMessages(dir, problem);
  // problem must come in empty: text left in it by an earlier call would end the write here.
  if (!problem.empty()) return 0;
  std::uint32_t next = numbers.empty() ? 2 : numbers.back() + 1;
  for (int attempt = 0; attempt < 100; ++attempt, ++next) {
    const std::filesystem::path path = dir / (std::to_string(next) + ".msg");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // The tosser may have taken the number since the listing. If 7 was the highest and 8.msg has
    // appeared, O_EXCL refuses it and 9 is tried, through 100 numbers at most.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      problem = hostFailure("cannot create", path);
      return 0;
    }
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
      // The reason is taken first, then the partial message is removed so that it is not left in
      // the area as a post.
      problem = hostFailure("cannot write", path);
      ::close(fd);
      ::unlink(path.c_str());
      return 0;
    }
    // The descriptor is not closed a second time after a failed close; the file is just removed.
    if (::close(fd) != 0) {
      problem = hostFailure("cannot write", path);
      ::unlink(path.c_str());
      return 0;
    }
    syncDirectory(dir);
    return next;
  }
  problem = "no free message number in " + dir.string();
  return 0;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::size_t limit,
                                         std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file returns nothing with problem untouched, which is how a caller tells it from a
    // failure.
    if (errno != ENOENT) problem = hostFailure("cannot open", path);
    return std::nullopt;
  }
  auto text = readAndClose<std::string>(fd, limit + 1, path, problem);
  // One byte over the limit was asked for: with a limit of 100, 101 bytes held mean the file is
  // too large, and it is refused rather than cut.
  if (text && text->size() > limit) {
    problem = path.string() + " is larger than " + std::to_string(limit) + " bytes";
    return std::nullopt;
  }
  return text;
}

RunLock::RunLock(const std::filesystem::path& path) {
  // The file is created when missing and stays after the run. If it were deleted, one run could
  // hold a lock on the old file and another on a new one of the same name.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    problem_ = hostFailure("cannot open the lock file", path);
    return;
  }
  // A run holds it for a moment; one that holds it for long has hung, and
  // the next event's run says so rather than queueing behind it.
  constexpr int kTries = 500;  // 10 s
  // Asks without blocking, so that the wait can end: 500 sleeps of 20 ms make the 10 s. A failure
  // does not throw; the caller has to look at problem() before it goes on.
  for (int tried = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++tried) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK && tried < kTries) {
      ::usleep(20'000);
      continue;
    }
    problem_ = errno == EWOULDBLOCK
                   ? "another ibol export or import has held " + path.string() + " for 10 s"
                   : hostFailure("cannot lock", path);
    ::close(fd_);
    // Tells the destructor that there is nothing left to close.
    fd_ = -1;
    return;
  }
}

RunLock::~RunLock() {
  // Closing the descriptor also releases the flock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace ibol
