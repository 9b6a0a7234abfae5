/*
 * Puts bytes into files on a POSIX host and words the failures from errno. replaceFile is the main
 * path: it makes a temporary with mkstemp, has writeAll fill it, then flushes, closes and renames
 * it, and last calls syncDirectory. hostFailure reads errno at the moment it is called, so a
 * system call made in between can change the reason it gives.
 */
#include "korvali-wall/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace korvali_wall {
namespace {

// The mode a plain open would give a new file: with a umask of 022, 0666 becomes 0644. The mask
// can be read only by setting it, so the second call puts it back.
mode_t creationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::string hostFailure(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void syncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::string replaceFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.filename().empty()) return "no file name in " + path.string();
  // A bare file name has no parent and means the current directory. The temporary shares path's
  // directory because rename cannot cross file systems.
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::string pattern = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return hostFailure("cannot create a file in", dir);
  const std::filesystem::path temporary(name.data());
  // The argument is built before this body runs, so its errno text is fixed before close and
  // unlink.
  const auto abandon = [&](std::string problem) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return problem;
  };
  // mkstemp creates the file as 0600, which a web server under another user could not read.
  if (::fchmod(fd, creationMode()) != 0)
    return abandon(hostFailure("cannot set the mode of", temporary));
  if (!writeAll(fd, bytes)) return abandon(hostFailure("cannot write", temporary));
  if (::fsync(fd) != 0) return abandon(hostFailure("cannot flush", temporary));
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return hostFailure("cannot write", temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    // Worded before unlink, which may set errno itself.
    const std::string problem = hostFailure("cannot replace", path);
    ::unlink(temporary.c_str());
    return problem;
  }
  // The rename itself reaches the disk with the directory.
  syncDirectory(dir);
  return {};
}

}  // namespace korvali_wall
