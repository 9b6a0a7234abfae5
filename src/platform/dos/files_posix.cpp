#include "platform/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/host_attributes.h"
#include "platform/dos/path_resolver.h"
#include "platform/dos/record_file.h"
#include "platform/dos/share_lock.h"
#include "platform/dos/share_mode.h"
#include "platform/hw/clock.h"

namespace platform::dos {
namespace {

// A DOS transfer moves at most 0xFFFF bytes.
constexpr std::size_t kMaxTransfer = 0xFFFF;

bool readable(Access access) {
  return access != Access::kWrite;
}
bool writable(Access access) {
  return access != Access::kRead;
}

int hostOpenFlags(Access access) {
  // Write-only opens still read on the host, so that they can hold their
  // sharing locks; DOS-level access is checked per call.
  return (access == Access::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
}

// The name a failure report gives a file: the program's name and, when it
// differs, the host path it stands for.
std::string shownName(std::string_view dosName, std::string_view hostPath) {
  std::string shown(dosName);
  if (!hostPath.empty() && hostPath != dosName) {
    shown += " (";
    shown += hostPath;
    shown += ')';
  }
  return shown;
}

// Notes why the host refused and gives the DOS error for it.
ErrorCode refused(std::string_view file, int hostErrno) {
  const ErrorCode error = fromErrno(hostErrno);
  noteFailure(error, file, std::strerror(hostErrno));
  return error;
}

ErrorCode refused(std::string_view file, ErrorCode error, std::string_view reason) {
  noteFailure(error, file, reason);
  return error;
}

// The failure report's name of an open handle.
std::string_view nameOf(const OpenFile* file) {
  return file == nullptr ? std::string_view("(a handle that is not open)") : file->name;
}

// Checks that fd is an ordinary file and puts it into blocking mode.
ErrorCode acceptRegularFile(int fd, std::string_view shown) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return refused(shown, errno);
  // Directories, devices and pipes are not files to DOS; a pipe could also
  // block the door forever.
  if (S_ISDIR(info.st_mode)) return refused(shown, kAccessDenied, "is a directory");
  if (!S_ISREG(info.st_mode)) return refused(shown, kAccessDenied, "is not an ordinary file");
  // O_NONBLOCK is the only flag the opens set that F_SETFL changes.
  if (::fcntl(fd, F_SETFL, 0) != 0) return refused(shown, errno);
  return kOk;
}

Result<Handle> adopt(int fd, const OpenMode& mode, Announce announce, std::string_view dosName,
                     std::string_view shown) {
  ErrorCode error = acceptRegularFile(fd, shown);
  if (error == kOk) {
    error = claimSharing(fd, mode, announce);
    if (error != kOk) refused(shown, error, "another program has it open (sharing violation)");
  }
  if (error != kOk) {
    ::close(fd);
    return {.value = kNoHandle, .error = error};
  }
  Result<Handle> added =
      handleTable().add({.fd = fd, .access = mode.access, .name = std::string(dosName)});
  if (!added.ok()) {
    ::close(fd);
    refused(shown, added.error, "too many files open");
  }
  return added;
}

char driveOf(std::string_view dosName) {
  Result<DosPath> parsed = parseDosPath(dosName);
  return parsed.ok() ? parsed.value.drive : 0;
}

}  // namespace

namespace {

// The host open and the sharing claim are two steps: a file renamed over
// the name between them would leave the handle, and its sharing, on the
// replaced file. True when the name still stands for the handle's file.
bool stillNamed(const std::string& path, Handle handle) {
  const OpenFile* file = handleTable().find(handle);
  struct stat named {};
  struct stat held {};
  if (file == nullptr || ::stat(path.c_str(), &named) != 0 || ::fstat(file->fd, &held) != 0) {
    return false;
  }
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

Result<Handle> openOnce(std::string_view dosName, const OpenMode& mode, std::string& hostPath) {
  const Result<std::string> path = resolveExisting(dosName);
  if (!path.ok()) return {.value = kNoHandle, .error = path.error};
  hostPath = path.value;
  const std::string shown = shownName(dosName, path.value);
  if (!handleTable().hasFreeSlot()) {
    return {.value = kNoHandle, .error = refused(shown, kTooManyOpenFiles, "too many files open")};
  }
  Announce announce = Announce::kYes;
  int fd = ::open(path.value.c_str(), hostOpenFlags(mode.access));
  if (fd < 0 && errno == EACCES && mode.access == Access::kWrite) {
    // A file the host lets us write but not read: its sharing is checked
    // but cannot be held against later opens.
    fd = ::open(path.value.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    announce = Announce::kNo;
  }
  if (fd < 0) return {.value = kNoHandle, .error = refused(shown, errno)};
  return adopt(fd, mode, announce, dosName, shown);
}

}  // namespace

Result<Handle> open(std::string_view dosName, std::uint8_t openMode) {
  const Result<OpenMode> mode = decodeOpenMode(openMode);
  if (!mode.ok()) {
    return {.value = kNoHandle, .error = refused(dosName, mode.error, "not a valid open mode")};
  }
  constexpr int kReplacedRetries = 100;
  for (int attempt = 0;; ++attempt) {
    std::string path;
    const Result<Handle> opened = openOnce(dosName, mode.value, path);
    if (!opened.ok() || attempt == kReplacedRetries || stillNamed(path, opened.value)) {
      return opened;
    }
    close(opened.value);
  }
}

WaitingTurn::~WaitingTurn() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

ErrorCode awaitRelease(std::string_view dosName, std::uint8_t openMode, std::int64_t timeoutMs,
                       WaitingTurn& turn) {
  if (hw::testClockInUse()) {
    hw::sleepMs(timeoutMs);
    return kSharingViolation;
  }
  const Result<OpenMode> mode = decodeOpenMode(openMode);
  if (!mode.ok()) return mode.error;
  const Result<std::string> path = resolveExisting(dosName);
  if (!path.ok()) return path.error;
  // Its own descriptor, outside the handle table: it claims nothing, it
  // waits on the claims of others, and it may become the turn's.
  const int fd = ::open(path.value.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fromErrno(errno);
  struct stat info {};
  SharingWait waited = SharingWait::kCannotWait;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    waited = waitForSharing(fd, mode.value, timeoutMs, turn.descriptor_);
  }
  if (turn.descriptor_ != fd) ::close(fd);
  switch (waited) {
    case SharingWait::kReleased:
      return kOk;
    case SharingWait::kTimedOut:
      return kSharingViolation;
    case SharingWait::kCannotWait:
      break;
  }
  return kInvalidFunction;
}

namespace {

enum class CreateKind : std::uint8_t { kTruncate, kNewOnly };

Result<Handle> createFile(std::string_view dosName, std::uint8_t attributes, CreateKind kind) {
  if ((attributes & (kAttrVolume | kAttrDirectory)) != 0) {
    return {.value = kNoHandle,
            .error = refused(dosName, kAccessDenied, "a file cannot be made a directory")};
  }
  const Result<std::string> path = resolveForCreate(dosName);
  if (!path.ok()) return {.value = kNoHandle, .error = path.error};
  const std::string shown = shownName(dosName, path.value);
  if (!handleTable().hasFreeSlot()) {
    return {.value = kNoHandle, .error = refused(shown, kTooManyOpenFiles, "too many files open")};
  }
  const mode_t permissions = (attributes & kAttrReadOnly) != 0 ? 0444 : 0666;
  const int exclusive = kind == CreateKind::kNewOnly ? O_EXCL : 0;
  const int fd = ::open(path.value.c_str(), hostOpenFlags(Access::kReadWrite) | O_CREAT | exclusive,
                        permissions);
  if (fd < 0) return {.value = kNoHandle, .error = refused(shown, errno)};
  const OpenMode mode{.access = Access::kReadWrite, .sharing = Sharing::kCompatibility};
  Result<Handle> handle = adopt(fd, mode, Announce::kYes, dosName, shown);
  // Truncated only once no other open denies writing to it.
  if (handle.ok() && kind == CreateKind::kTruncate &&
      ::ftruncate(handleTable().find(handle.value)->fd, 0) != 0) {
    const ErrorCode error = refused(shown, errno);
    close(handle.value);
    return {.value = kNoHandle, .error = error};
  }
  return handle;
}

}  // namespace

Result<Handle> create(std::string_view dosName, std::uint8_t attributes) {
  return createFile(dosName, attributes, CreateKind::kTruncate);
}

Result<Handle> createNew(std::string_view dosName, std::uint8_t attributes) {
  return createFile(dosName, attributes, CreateKind::kNewOnly);
}

Result<Handle> createUnique(std::string_view directory, std::uint8_t attributes,
                            std::string* name) {
  // Names from the clock and the process, so that nodes starting together
  // rarely meet; one taken already is passed over.
  static std::uint32_t next = static_cast<std::uint32_t>(::time(nullptr)) * 2654435761u ^
                              static_cast<std::uint32_t>(::getpid());
  std::string prefix(directory);
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':')
    prefix += '\\';
  constexpr int kAttempts = 100;
  Result<Handle> made{.value = kNoHandle, .error = kFileExists};
  for (int attempt = 0; attempt < kAttempts && made.error == kFileExists; ++attempt) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(next++));
    const std::string candidate = prefix + digits;
    made = createFile(candidate, attributes, CreateKind::kNewOnly);
    if (made.ok() && name != nullptr) *name = candidate;
  }
  return made;
}

ErrorCode canCreateIn(std::string_view directory) {
  Result<std::string> path{.value = "."};
  if (!directory.empty()) path = resolveExisting(directory);
  // A directory that is not there is a path not found, as in createUnique.
  if (!path.ok()) return path.error == kFileNotFound ? kPathNotFound : path.error;
  const int fd = ::open(path.value.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return kOk;
  }
  // Filesystems without unnamed files say so in one of these; any other
  // error is what a named file would meet too.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return refused(shownName(directory.empty() ? "." : directory, path.value), errno);
  }
  std::string name;
  const Result<Handle> made = createUnique(directory, 0, &name);
  if (!made.ok()) return made.error;
  const ErrorCode closed = close(made.value);
  const ErrorCode removed = remove(name);
  return closed != kOk ? closed : removed;
}

ErrorCode close(Handle handle) {
  OpenFile* file = handleTable().find(handle);
  if (file == nullptr) return refused(nameOf(file), kInvalidHandle, "close");
  const int fd = file->fd;
  const std::string name = file->name;
  handleTable().release(handle);
  // The descriptor is gone even when close reports an error.
  return ::close(fd) == 0 || errno == EINTR ? kOk : refused(name, errno);
}

Result<std::uint16_t> read(Handle handle, std::span<std::uint8_t> buffer) {
  OpenFile* file = handleTable().find(handle);
  if (file == nullptr) return {.error = refused(nameOf(file), kInvalidHandle, "read")};
  if (!readable(file->access)) {
    return {.error = refused(file->name, kAccessDenied, "not open for reading")};
  }
  const std::size_t wanted = std::min(buffer.size(), kMaxTransfer);
  std::size_t done = 0;
  while (done < wanted) {
    const ssize_t got = ::read(file->fd, buffer.data() + done, wanted - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (done == 0) return {.error = refused(file->name, errno)};
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return {.value = static_cast<std::uint16_t>(done)};
}

Result<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> bytes) {
  OpenFile* file = handleTable().find(handle);
  if (file == nullptr) return {.error = refused(nameOf(file), kInvalidHandle, "write")};
  if (!writable(file->access)) {
    return {.error = refused(file->name, kAccessDenied, "not open for writing")};
  }
  // Unlike DOS, a write of no bytes leaves the file's length alone.
  const std::size_t wanted = std::min(bytes.size(), kMaxTransfer);
  std::size_t done = 0;
  while (done < wanted) {
    const ssize_t put = ::write(file->fd, bytes.data() + done, wanted - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      // A short count tells the caller of a full disk, as DOS does; nothing
      // written at all is an error.
      if (done == 0) return {.error = refused(file->name, errno)};
      // The caller sees a short count and reports a failed write.
      refused(file->name, kDiskWriteError, std::strerror(errno));
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  return {.value = static_cast<std::uint16_t>(done)};
}

Result<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin) {
  OpenFile* file = handleTable().find(handle);
  if (file == nullptr) return {.error = refused(nameOf(file), kInvalidHandle, "seek")};
  int whence = SEEK_SET;
  switch (origin) {
    case SeekOrigin::kStart:
      whence = SEEK_SET;
      break;
    case SeekOrigin::kCurrent:
      whence = SEEK_CUR;
      break;
    case SeekOrigin::kEnd:
      whence = SEEK_END;
      break;
    default:
      return {.error = kInvalidFunction};
  }
  const off_t before = ::lseek(file->fd, 0, SEEK_CUR);
  const off_t position = ::lseek(file->fd, offset, whence);
  if (position < 0) return {.error = refused(file->name, errno)};
  if (position > std::numeric_limits<std::uint32_t>::max()) {
    ::lseek(file->fd, before, SEEK_SET);
    return {.error = refused(file->name, kAccessDenied, "a position past 4 GiB")};
  }
  return {.value = static_cast<std::uint32_t>(position)};
}

ErrorCode remove(std::string_view dosName) {
  const Result<std::string> path = resolveExisting(dosName);
  if (!path.ok()) return path.error;
  const std::string shown = shownName(dosName, path.value);
  struct stat info {};
  if (::lstat(path.value.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return refused(shown, kAccessDenied, "is a directory");
  }
  return ::unlink(path.value.c_str()) == 0 ? kOk : refused(shown, errno);
}

Result<std::uint8_t> fileAttributes(std::string_view dosName) {
  const Result<std::string> path = resolveExisting(dosName);
  if (!path.ok()) return {.error = path.error};
  struct stat info {};
  if (::stat(path.value.c_str(), &info) != 0) {
    return {.error = refused(shownName(dosName, path.value), errno)};
  }
  std::string_view name(path.value);
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  name = name.substr(name.find_last_of('/') + 1);
  const std::optional<std::uint8_t> attributes = hostAttributes(path.value, name, info);
  if (!attributes) {
    return {.error = refused(shownName(dosName, path.value), kFileNotFound,
                             "is not a file or directory")};
  }
  return {.value = *attributes};
}

ErrorCode rename(std::string_view from, std::string_view to) {
  const Result<std::string> source = resolveExisting(from);
  if (!source.ok()) return source.error;
  const Result<std::string> target = resolveForCreate(to);
  if (!target.ok()) return target.error;
  const std::string shown = shownName(from, source.value) + " to " + shownName(to, target.value);
  if (driveOf(from) != driveOf(to)) return refused(shown, kNotSameDevice, "not on one drive");
  return ::rename(source.value.c_str(), target.value.c_str()) == 0 ? kOk : refused(shown, errno);
}

Result<std::uint32_t> fileSize(Handle handle) {
  OpenFile* file = handleTable().find(handle);
  if (file == nullptr) return {.error = refused(nameOf(file), kInvalidHandle, "size")};
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return {.error = refused(file->name, errno)};
  if (info.st_size > std::numeric_limits<std::uint32_t>::max()) {
    return {.error = refused(file->name, kAccessDenied, "larger than 4 GiB")};
  }
  return {.value = static_cast<std::uint32_t>(info.st_size)};
}

ErrorCode commit(Handle handle) {
  OpenFile* file = handleTable().find(handle);
  if (file == nullptr) return refused(nameOf(file), kInvalidHandle, "commit");
  if (::fsync(file->fd) == 0 || errno == EINVAL || errno == EROFS) return kOk;
  return refused(file->name, errno);
}

Result<PackedDateTime> fileDateTime(Handle handle) {
  OpenFile* file = handleTable().find(handle);
  if (file == nullptr) return {.error = refused(nameOf(file), kInvalidHandle, "date")};
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return {.error = refused(file->name, errno)};
  return {.value = packHostTime(info.st_mtim.tv_sec)};
}

PackedDateTime packHostTime(std::int64_t secondsSinceEpoch) {
  const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return packDateTime(1980, 1, 1, 0, 0, 0);
  return packDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
}

void resetFiles() {
  handleTable().forEachOpen([](Handle handle, OpenFile&) { close(handle); });
  clearFailure();
  resetDriveMappings();
  setDefaultOpenMode(kAccessReadWrite | kShareCompatibility);
}

}  // namespace platform::dos
