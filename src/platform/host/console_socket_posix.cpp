// Making and removing the console socket file, with the checks that keep
// another user from planting or swapping it.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/host_path.h"
#include "platform/host/console_server.h"
#include "platform/host/socket_place.h"

namespace platform::host {
namespace {

bool fillAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too: one zero byte must remain after the path, so a 108-byte sun_path
  // holds at most 107.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Whether some program still accepts connections on the socket file.
bool someoneListens(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The result is settled before close, which may change errno.
  const bool listening =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
      errno == EAGAIN;
  ::close(fd);
  return listening;
}

ConsoleSocket refused(std::string why) {
  ConsoleSocket socket;
  socket.error = std::move(why);
  return socket;
}

}  // namespace

ConsoleSocket openConsoleSocket(const std::string& path) {
  sockaddr_un address{};
  if (!fillAddress(path, address)) {
    return refused("the path is empty or longer than " +
                   std::to_string(sizeof address.sun_path - 1) + " bytes");
  }
  const std::string directory = base::directoryOf(path);
  struct stat dir {};
  if (::stat(directory.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
    return refused("no directory " + directory);
  }
  if (dir.st_uid != ::geteuid() || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return refused("the directory " + directory +
                   " must belong to this user and be writable by no one else");
  }
  // Its own directory is not enough: whoever may write to one above it
  // can swap the whole directory during a call.
  if (auto problem = untrustedDirectory(directory, ::geteuid())) return refused(*problem);
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return refused("it exists and is not a socket");
    if (someoneListens(address)) return refused("another program serves a console there");
    // Left by a door that could not remove it (killed outright).
    if (::unlink(path.c_str()) != 0) return refused(std::strerror(errno));
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return refused(std::strerror(errno));
  // The file is born with mode 0600: no moment in which others could
  // connect.
  const mode_t savedMask = ::umask(0177);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindErrno = errno;
  ::umask(savedMask);
  struct stat made {};
  if (bound != 0) {
    ::close(fd);
    return refused(std::strerror(bindErrno));
  }
  if (::lstat(path.c_str(), &made) != 0 || ::listen(fd, 4) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(path.c_str());
    ::close(fd);
    return refused(why);
  }
  ConsoleSocket socket;
  socket.fd = fd;
  socket.device = static_cast<std::uint64_t>(made.st_dev);
  socket.inode = static_cast<std::uint64_t>(made.st_ino);
  return socket;
}

// Removes the file only if the path still names the one this socket made; a file that has since
// replaced it stays. Setting fd to -1 makes a second call do nothing.
void closeConsoleSocket(const std::string& path, ConsoleSocket& socket) {
  if (socket.fd < 0) return;
  struct stat now {};
  if (::lstat(path.c_str(), &now) == 0 && static_cast<std::uint64_t>(now.st_dev) == socket.device &&
      static_cast<std::uint64_t>(now.st_ino) == socket.inode) {
    ::unlink(path.c_str());
  }
  ::close(socket.fd);
  socket.fd = -1;
}

}  // namespace platform::host
