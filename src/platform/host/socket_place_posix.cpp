/*
 * Checks who owns, and who may write to, each step of a path from the root down to a socket.
 * untrustedSocket first has untrustedDirectory walk from the socket's directory up to "/", then
 * looks at the socket file itself. The first problem found ends the check and comes back as text.
 */
#include "platform/host/socket_place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/host_path.h"

namespace platform::host {
namespace {

bool trustedOwner(uid_t owner, uid_t uid) {
  return owner == uid || owner == 0;
}

std::string ownerText(uid_t owner) {
  return "user " + std::to_string(owner);
}

// The path with every link and "." or ".." resolved, or nothing.
std::optional<std::string> resolved(const std::string& path) {
  // With a null buffer realpath allocates the result with malloc, hence free as the deleter.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::string parentOf(const std::string& absolute) {
  const auto slash = absolute.rfind('/');
  // "/run/door" gives "/run", and "/run" gives "/", where the walk ends.
  return slash == 0 || slash == std::string::npos ? "/" : absolute.substr(0, slash);
}

}  // namespace

std::optional<std::string> untrustedDirectory(const std::string& directory, uid_t uid) {
  const auto real = resolved(directory);
  // errno is still realpath's here, since nothing was allocated that would need freeing.
  if (!real) return "cannot find the directory " + directory + ": " + std::strerror(errno);
  std::string at = *real;
  for (;;) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      return "cannot look at the directory " + at + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return at + " is not a directory";
    if (!trustedOwner(st.st_uid, uid)) {
      return "the directory " + at + " belongs to " + ownerText(st.st_uid) +
             ", who could swap what lies in it";
    }
    // Every entry on the way belongs to uid or root (checked one step
    // down), so in a sticky directory no one else may move it.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
      return "others may write to the directory " + at +
             " and so swap what lies in it (it is not sticky)";
    }
    // The root is checked like the rest before the loop ends.
    if (at == "/") return std::nullopt;
    at = parentOf(at);
  }
}

std::optional<std::string> untrustedSocket(const std::string& path, uid_t uid) {
  const std::string directory = base::directoryOf(path);
  if (auto problem = untrustedDirectory(directory, uid)) return problem;
  struct stat st {};
  // lstat does not follow a link, so a link to a socket fails the S_ISSOCK test below.
  if (::lstat(path.c_str(), &st) != 0) {
    return "cannot look at the socket: " + std::string(std::strerror(errno));
  }
  if (!S_ISSOCK(st.st_mode)) return "it is not a socket (a link or another file)";
  if (!trustedOwner(st.st_uid, uid)) {
    return "the socket belongs to " + ownerText(st.st_uid) + ", not to this user";
  }
  return std::nullopt;
}

}  // namespace platform::host
