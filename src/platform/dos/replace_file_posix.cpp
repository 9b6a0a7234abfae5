#include "platform/dos/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/host_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/path_resolver.h"
#include "platform/dos/share_lock.h"

namespace platform::dos {
namespace {

using base::directoryOf;

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

ErrorCode refused(const std::string& shown, int hostErrno, std::string_view after = {}) {
  const ErrorCode error = fromErrno(hostErrno);
  std::string reason = std::strerror(hostErrno);
  reason += after;
  noteFailure(error, shown, reason);
  return error;
}

// 0 or the host error.
int writeAll(int fd, std::span<const std::uint8_t> content) {
  while (!content.empty()) {
    const ssize_t put = ::write(fd, content.data(), content.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    content = content.subspan(static_cast<std::size_t>(put));
  }
  return 0;
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name no other node picks: the process and a count.
std::string temporaryName(const std::string& path) {
  static unsigned count = 0;
  const std::string directory = directoryOf(path);
  return (directory == "/" ? "" : directory) + "/." + baseOf(path) + "." +
         std::to_string(::getpid()) + "." + std::to_string(count++) + ".new";
}

// Gives a name to an unnamed file: a name of its own first (a rename
// cannot take an unnamed file), which the rename then moves.
bool nameUnnamed(int fd, const std::string& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void keepModeAndOwner(int fd, const struct stat& old) {
  ::fchmod(fd, old.st_mode & 07777);
  if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
  // Only root may give a file away; a member of the old group may keep it.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) ::fchmod(fd, old.st_mode & 07777);
  }
}

void syncDirectory(const std::string& directory) {
  const Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
}

// The old file written over from its start and cut to the new length.
ErrorCode overwriteInPlace(int fd, const std::string& shown,
                           std::span<const std::uint8_t> content) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return refused(shown, errno);
  if (const int error = writeAll(fd, content); error != 0) return refused(shown, error);
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return refused(shown, errno);
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return refused(shown, errno);
  return kOk;
}

}  // namespace

ErrorCode replaceFile(std::string_view dosName, std::span<const std::uint8_t> content) {
  const Result<std::string> resolved = resolveForCreate(dosName);
  if (!resolved.ok()) return resolved.error;
  std::string path = resolved.value;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char target[PATH_MAX];
    if (::realpath(path.c_str(), target) != nullptr) path = target;
  }
  std::string shown(dosName);
  if (path != dosName) shown += " (" + path + ")";

  // The old file, held while it is replaced, as create holds what it
  // truncates: an open that denies writing keeps it.
  Descriptor old(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat oldInfo {};
  if (old.fd < 0 && errno != ENOENT) return refused(shown, errno);
  if (old.fd >= 0) {
    if (::fstat(old.fd, &oldInfo) != 0) return refused(shown, errno);
    if (!S_ISREG(oldInfo.st_mode)) {
      noteFailure(kAccessDenied, shown, "is not an ordinary file");
      return kAccessDenied;
    }
    const OpenMode writer{.access = Access::kReadWrite, .sharing = Sharing::kCompatibility};
    if (claimSharing(old.fd, writer, Announce::kYes) != kOk) {
      noteFailure(kSharingViolation, shown, "another program has it open (sharing violation)");
      return kSharingViolation;
    }
  }

  const std::string directory = directoryOf(path);
  // An unnamed file leaves nothing behind when the program is killed
  // before the rename; a named one is the way where the host has no such
  // files or cannot give one a name.
  for (const bool unnamed : {true, false}) {
    std::string temporary = temporaryName(path);
    const Descriptor fresh(
        unnamed ? ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fresh.fd < 0) {
      const int error = errno;
      if (unnamed && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) continue;
      if ((error == EACCES || error == EPERM) && old.fd >= 0) {
        return overwriteInPlace(old.fd, shown, content);
      }
      return refused(shown, error, "; no file can be made beside it");
    }
    bool named = !unnamed;
    const auto fail = [&](int error) {
      if (named) ::unlink(temporary.c_str());
      return refused(shown, error, "; the old file is kept");
    };
    if (old.fd >= 0) keepModeAndOwner(fresh.fd, oldInfo);
    if (const int error = writeAll(fresh.fd, content); error != 0) return fail(error);
    if (::fsync(fresh.fd) != 0 && errno != EINVAL && errno != EROFS) return fail(errno);
    if (unnamed) {
      if (!nameUnnamed(fresh.fd, temporary)) continue;
      named = true;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
    syncDirectory(directory);
    return kOk;
  }
  return kGeneralFailure;  // not reached: the named way always ends the loop
}

}  // namespace platform::dos
