/*
 * Turns an open mode into read locks on up to four marker bytes, then probes the opposing bytes
 * for locks held through other opens. claimSharing drives this: the mode's used and denied
 * accesses pick the bytes, holdByte marks them, byteHeldByOthers probes, and releaseAll withdraws
 * a claim that fails. The locks themselves are the shared state, so a successful claim leaves them
 * on the descriptor.
 */
#include "platform/dos/share_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

namespace platform::dos {
namespace {

// One byte each, far beyond any file a DOS program could address.
constexpr off_t kShareBytesBase = off_t{1} << 62;
constexpr off_t kUsesRead = kShareBytesBase + 0;
constexpr off_t kUsesWrite = kShareBytesBase + 1;
constexpr off_t kDeniesRead = kShareBytesBase + 2;
constexpr off_t kDeniesWrite = kShareBytesBase + 3;
constexpr off_t kShareBytesCount = 4;

struct flock lockRequest(short type, off_t start, off_t length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  request.l_pid = 0;  // required for open-file-description locks
  return request;
}

bool locksUnsupported(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

enum class Outcome { kDone, kUnsupported, kFailed };

// Read locks on one byte coexist, so many opens can mark the same use or denial; F_OFD_SETLK
// returns at once instead of waiting.
Outcome holdByte(int fd, off_t byte) {
  struct flock request = lockRequest(F_RDLCK, byte, 1);
  if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return Outcome::kDone;
  return locksUnsupported(errno) ? Outcome::kUnsupported : Outcome::kFailed;
}

// True when another open holds the byte.
bool byteHeldByOthers(int fd, off_t byte) {
  // A write-lock request conflicts with a read lock from another open file description but not
  // with this one's own, so a claim never clashes with itself.
  struct flock request = lockRequest(F_WRLCK, byte, 1);
  if (::fcntl(fd, F_OFD_GETLK, &request) != 0) return false;
  return request.l_type != F_UNLCK;
}

void releaseAll(int fd) {
  struct flock request = lockRequest(F_UNLCK, kShareBytesBase, kShareBytesCount);
  ::fcntl(fd, F_OFD_SETLK, &request);
}

}  // namespace

ErrorCode claimSharing(int fd, const OpenMode& mode, Announce announce) {
  const AccessSet uses = accessesUsed(mode);
  const AccessSet denies = accessesDenied(mode);
  if (announce == Announce::kYes) {
    const struct {
      bool wanted;
      off_t byte;
    } claims[] = {{uses.read, kUsesRead},
                  {uses.write, kUsesWrite},
                  {denies.read, kDeniesRead},
                  {denies.write, kDeniesWrite}};
    for (const auto& claim : claims) {
      if (!claim.wanted) continue;
      const Outcome outcome = holdByte(fd, claim.byte);
      if (outcome == Outcome::kUnsupported) {
        releaseAll(fd);
        return kOk;
      }
      if (outcome == Outcome::kFailed) {
        releaseAll(fd);
        return kSharingViolation;
      }
    }
  }
  // Uses are tested against denials, both ways. Mode 0x20 (read, deny write) holds base+0 and
  // base+3; a later 0x42 open uses write, finds base+3 held and is refused.
  const bool clash = (uses.read && byteHeldByOthers(fd, kDeniesRead)) ||
                     (uses.write && byteHeldByOthers(fd, kDeniesWrite)) ||
                     (denies.read && byteHeldByOthers(fd, kUsesRead)) ||
                     (denies.write && byteHeldByOthers(fd, kUsesWrite));
  if (clash) {
    releaseAll(fd);
    return kSharingViolation;
  }
  return kOk;
}

}  // namespace platform::dos
