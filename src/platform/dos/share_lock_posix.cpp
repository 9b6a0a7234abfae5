#include "platform/dos/share_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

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
// Held for writing by the one waiter whose turn it is; the others queue
// for it, each behind the one before.
constexpr off_t kTurnByte = kShareBytesBase + 4;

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

namespace {

void ignoreWake(int) {}

// Interrupts this thread's blocking calls once, timeoutMs from now, with
// a real-time signal no other part of the program uses; everything is put
// back as it was when it goes.
class WakeTimer {
 public:
  explicit WakeTimer(std::int64_t timeoutMs) {
    signal_ = SIGRTMIN;
    struct sigaction action {};
    action.sa_handler = ignoreWake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the blocked call returns EINTR
    if (::sigaction(signal_, &action, &previous_) != 0) return;
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, signal_);
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &previousMask_);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal_;
    event._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    armed_ = true;
    struct itimerspec when {};
    const std::int64_t ms = timeoutMs < 1 ? 1 : timeoutMs;
    when.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    when.it_value.tv_nsec = static_cast<long>(ms % 1000 * 1'000'000);
    if (::timer_settime(timer_, 0, &when, nullptr) != 0) disarm();
  }
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;
  ~WakeTimer() {
    disarm();
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    ::sigaction(signal_, &previous_, nullptr);
  }
  bool armed() const { return armed_; }
  bool expired() const {
    struct itimerspec left {};
    if (!armed_ || ::timer_gettime(timer_, &left) != 0) return true;
    return left.it_value.tv_sec == 0 && left.it_value.tv_nsec == 0;
  }

 private:
  void disarm() {
    if (!armed_) return;
    // Blocked first, so that a signal already on its way is taken here
    // and not by the handler put back afterwards.
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, signal_);
    ::pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    ::timer_delete(timer_);
    const struct timespec now {};
    while (::sigtimedwait(&wake, nullptr, &now) == signal_) {
    }
    armed_ = false;
  }

  int signal_ = 0;
  struct sigaction previous_ {};
  sigset_t previousMask_{};
  timer_t timer_{};
  bool armed_ = false;
};

}  // namespace

namespace {

bool sameFile(int one, int other) {
  struct stat a {};
  struct stat b {};
  return ::fstat(one, &a) == 0 && ::fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Takes a write lock on fd's byte, waiting while others hold it, until the
// timer goes off.
SharingWait lockWaiting(int fd, off_t byte, const WakeTimer& timer) {
  struct flock request = lockRequest(F_WRLCK, byte, 1);
  while (::fcntl(fd, F_OFD_SETLKW, &request) != 0) {
    if (errno != EINTR) return SharingWait::kCannotWait;
    // Another signal than the timer's goes on waiting.
    if (timer.expired()) return SharingWait::kTimedOut;
  }
  return SharingWait::kReleased;
}

}  // namespace

SharingWait waitForSharing(int fd, const OpenMode& mode, std::int64_t timeoutMs, int& turn) {
  const AccessSet uses = accessesUsed(mode);
  const AccessSet denies = accessesDenied(mode);
  // The claims of others that would clash with this open: a write lock on
  // one of them waits until no other open holds it.
  const struct {
    bool clashes;
    off_t byte;
  } claims[] = {{uses.read, kDeniesRead},
                {uses.write, kDeniesWrite},
                {denies.read, kUsesRead},
                {denies.write, kUsesWrite}};
  const WakeTimer timer(timeoutMs);
  if (!timer.armed()) return SharingWait::kCannotWait;
  if (turn < 0 || !sameFile(turn, fd)) {
    // The older turn is kept while this one is queued for, so that those
    // behind it stay asleep; given this one, they follow one by one.
    const SharingWait queued = lockWaiting(fd, kTurnByte, timer);
    if (queued != SharingWait::kReleased) return queued;
    if (turn >= 0) ::close(turn);
    turn = fd;
  }
  for (const auto& claim : claims) {
    if (!claim.clashes) continue;
    const SharingWait waited = lockWaiting(fd, claim.byte, timer);
    if (waited != SharingWait::kReleased) return waited;
    struct flock release = lockRequest(F_UNLCK, claim.byte, 1);
    ::fcntl(fd, F_OFD_SETLK, &release);
  }
  return SharingWait::kReleased;
}

}  // namespace platform::dos
