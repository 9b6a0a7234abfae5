#include "platform/host/line_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/trace.h"
#include "platform/cpu/interrupts.h"
#include "platform/host/binary_transfer.h"
#include "platform/host/trace_sink.h"
#include "platform/hw/clock.h"

namespace platform::host {

namespace {

namespace trace = base::trace;
constexpr trace::Category kLineTrace = trace::Category::kLine;

int makeNonBlocking(int fd) {
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

void restoreFlags(int fd, int flags) {
  if (fd >= 0 && flags >= 0) fcntl(fd, F_SETFL, flags);
}

// Puts /dev/null in the descriptor's place: the board's copy of the
// connection stays as it is, but ours is gone, and the number is not
// reused by a later open.
void detach(int fd) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) {
    close(fd);
    return;
  }
  dup2(null, fd);
  close(null);
}

std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Bytes written but not yet read by the caller, where the kernel says: a
// socket's or a tty's output queue; -1 where nothing tells. A pty tells
// nothing: while its writer is held back the reader's side is kept full
// from the pty's own buffer, so what the reader has not read yet stays
// the same however fast they read; their progress is the room the pty
// gives the writer (see pieceFor).
int unreadByCaller(int fd, LineKind kind) {
  if (kind != LineKind::kSocket && kind != LineKind::kTty) return -1;
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

// Closing a pty's master hangs up the other end, and the kernel drops what
// the caller has not read yet: wait a while for the caller to take it. The
// bytes pass a kernel queue before they count as unread, hence the few
// quiet looks in a row.
void letPtyCallerRead(int master) {
  constexpr int kDrainMs = 2000;
  constexpr int kQuietLooks = 3;
  constexpr int kLookEveryMs = 20;
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, 0) < 0 || (p.revents & POLLHUP) != 0) return;  // nobody on it
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) return;
  const int peer = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (peer < 0) return;
  const std::int64_t end = nowMs() + kDrainMs;
  for (int quiet = 0; quiet < kQuietLooks && nowMs() < end;) {
    int unread = 0;
    if (ioctl(peer, TIOCINQ, &unread) != 0) break;
    quiet = unread == 0 ? quiet + 1 : 0;
    poll(nullptr, 0, kLookEveryMs);
  }
  close(peer);
}

// A caller's line is written in pieces because the kernel lets the writer
// in again only as whole pieces are read, and the send bound counts from
// the last room the door saw. A socket frees each piece as it is read
// whole: its pieces are what a caller reading kSlowestCallerBytesPerSecond
// reads in the bound. A pty keeps writes in buffers of its own that each
// hold twice the write that opened them, at least 512 bytes, and lets the
// writer in once one or two of them are read: its pieces are the smallest,
// so that room comes every 512 to 1 024 bytes read. (A real serial line's
// queue shrinks byte by byte, and tells: TIOCOUTQ.) A pipe or a file takes
// everything in one write.
constexpr std::size_t kSmallestPiece = 256;
constexpr std::int64_t kSlowestCallerBytesPerSecond = 10;
// A caller who has taken kFastBytesPerSpan within kFastSpanMs, never held
// back for longer than kFastRoomMs meanwhile, reads far faster than any
// modem line: for them a round goes out in one write. It is three times
// what a pty takes from a caller who does not read (some 21 KB), so a slow
// caller's first screens never count; should a fast caller slow down at
// once, the larger writes still queued free room every 3.5 to 7 KB read,
// and the next hold-back makes the pieces small again.
constexpr std::size_t kFastBytesPerSpan = 64 * 1024;
constexpr std::int64_t kFastSpanMs = 1000;
constexpr std::int64_t kFastRoomMs = 20;

std::size_t pieceFor(LineKind kind, std::int64_t boundMs) {
  switch (kind) {
    case LineKind::kSocket:
      return static_cast<std::size_t>(
          std::clamp<std::int64_t>(boundMs * kSlowestCallerBytesPerSecond / 1000, kSmallestPiece,
                                   static_cast<std::int64_t>(kLineOutputHighMark)));
    case LineKind::kTty:
    case LineKind::kPtyMaster:
      return kSmallestPiece;
    case LineKind::kStdio:
    case LineKind::kDescriptor:
      break;
  }
  return kLineOutputHighMark * 2;  // more than a round ever holds
}

}  // namespace

LineBackend::LineBackend(int inFd, int outFd, LineKind kind, Telnet telnet, Utf8 utf8)
    : inFd_(inFd),
      outFd_(outFd),
      kind_(kind),
      telnet_(telnet),
      utf8_(utf8),
      piece_(pieceFor(kind, 0)) {
  savedInFlags_ = makeNonBlocking(inFd_);
  if (outFd_ != inFd_) savedOutFlags_ = makeNonBlocking(outFd_);
  if (inFd_ >= 0 && telnet_ == Telnet::kOn) output_ = telnetGreeting();
  if (inFd_ < 0) connected_ = false;
  lastProgressMs_ = hw::monotonicMs();
  noteOutputLevel();
  addSource(&reader_);
  addSource(&writer_);
  lookForEnd();
}

LineBackend::~LineBackend() {
  removeSource(&reader_);
  removeSource(&writer_);
  restoreFlags(inFd_, savedInFlags_);
  if (outFd_ != inFd_) restoreFlags(outFd_, savedOutFlags_);
  if (kind_ == LineKind::kSocket || kind_ == LineKind::kTty || kind_ == LineKind::kPtyMaster) {
    closeDescriptors();
  }
}

void LineBackend::acceptCaller(int fd) {
  inFd_ = outFd_ = fd;
  savedInFlags_ = makeNonBlocking(fd);
  connected_ = true;
  waiting_ = false;
  lastProgressMs_ = hw::monotonicMs();
  if (telnet_ == Telnet::kOn) output_.insert(0, telnetGreeting());
  noteOutputLevel();
  if (trace::on(kLineTrace)) traceEvent("caller connected");
}

void LineBackend::setSendBoundMs(std::int64_t ms) {
  piece_ = pieceFor(kind_, ms);
}

std::uint8_t LineBackend::receive() {
  const std::uint8_t b = input_.front();
  input_.pop_front();
  return b;
}

void LineBackend::transmitOutOfLine(std::uint8_t byte) {
  settleWindow();  // the window is full: this byte reaches the high mark
  // Without a connection the byte goes nowhere, as on a dead line.
  if (!connected_) return;
  tookByte_ = true;
  if (telnet_ == Telnet::kOff && utf8_ == Utf8::kOff) {
    output_.push_back(static_cast<char>(byte));
  } else {
    transmitEncoded(byte);
  }
  setTransmitterEmpty(false);
  if (!roundFilling_) setTransmitFull(true);
  // The mark counts host bytes, so a byte that grew is counted as grown.
  if (output_.size() >= kLineOutputHighMark) {
    cts_ = false;
    noteOutputLevel();
  }
}

void LineBackend::transmitEncoded(std::uint8_t byte) {
  if (utf8_ == Utf8::kOn && !binaryTransfer()) {
    // At most kUtf8BytesPerCp437Byte bytes: no allocation.
    std::string converted;
    appendCp437ForUtf8Caller(byte, converted);
    for (const char c : converted) queueForHost(static_cast<std::uint8_t>(c));
  } else {
    queueForHost(byte);
  }
}

std::int64_t LineBackend::lastProgressMs() const {
  return tookByte_ ? hw::monotonicMs() : lastProgressMs_;
}

void LineBackend::queueForHost(std::uint8_t byte) {
  if (telnet_ == Telnet::kOn) {
    telnetEncode(byte, output_);
  } else {
    output_.push_back(static_cast<char>(byte));
  }
}

hw::ModemInputs LineBackend::modemInputs() const {
  const bool up = connected_ && !waiting_ && dcd_;
  return hw::ModemInputs{cts_ && up, up, false, up};
}

void LineBackend::setModemOutputs(bool dtr, bool rts) {
  settleWindow();  // a hang-up sends what the buffer holds
  rts_ = rts;
  const bool dropped = dtr_ && !dtr;
  dtr_ = dtr;
  if (dropped && connected_ && !waiting_) hangUp();
}

void LineBackend::setBreak(bool on) {
  if (on && kind_ == LineKind::kTty) tcsendbreak(outFd_, 0);
}

void LineBackend::lookForEnd() {
  // An input that has already ended (stdio from an empty file or a closed
  // pipe, a socket its peer has shut) shows as no carrier at the door's
  // first look, before it opens any file. A tty's carrier is its modem's
  // to tell, a pty's other end is not open yet.
  const bool plain =
      kind_ == LineKind::kStdio || kind_ == LineKind::kDescriptor || kind_ == LineKind::kSocket;
  if (!plain || !connected_ || inFd_ < 0) return;
  pollfd p{inFd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if ((p.revents & POLLIN) != 0) {
    readSome();  // what is there is kept; a read of nothing is the end
  } else if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    disconnect("the caller's side had hung up before the door started");
  }
}

void LineBackend::flush(int timeoutMs) {
  const std::int64_t end = nowMs() + timeoutMs;
  while (connected_ && !waiting_ && !output_.empty()) {
    const std::int64_t left = end - nowMs();
    if (left <= 0) break;
    pollfd p{outFd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0) {
      disconnect("the caller's side hung up while the door sent the rest");
      break;
    }
    writeSome();
  }
}

void LineBackend::hangUp() {
  if (trace::on(kLineTrace)) traceEvent("DTR dropped: hanging up");
  flush(1000);
  switch (kind_) {
    case LineKind::kSocket:
      shutdown(inFd_, SHUT_RDWR);
      break;
    case LineKind::kTty: {
      int bits = TIOCM_DTR;
      if (ioctl(outFd_, TIOCMBIC, &bits) == 0) {
        dcd_ = false;
        return;  // the modem hangs up; its carrier will tell
      }
      detach(inFd_);
      break;
    }
    case LineKind::kPtyMaster:
      closeDescriptors();
      break;
    case LineKind::kStdio:
    case LineKind::kDescriptor:
      detach(inFd_);
      if (outFd_ != inFd_) detach(outFd_);
      break;
  }
  disconnect("the door hung up");
}

void LineBackend::disconnect(const char* why) {
  settleWindow();
  if (connected_ && trace::on(kLineTrace)) {
    trace::event(kLineTrace, "COM%d connection ended: %s (%zu bytes for the caller dropped)",
                 portNumber_, why, output_.size());
  }
  connected_ = false;
  output_.clear();
  noteOutputLevel();
  cts_ = true;
}

void LineBackend::closeDescriptors() {
  if (kind_ == LineKind::kPtyMaster && connected_ && !waiting_ && inFd_ >= 0) {
    letPtyCallerRead(inFd_);
  }
  if (inFd_ >= 0) close(inFd_);
  if (outFd_ >= 0 && outFd_ != inFd_) close(outFd_);
  inFd_ = outFd_ = -1;
  connected_ = false;
  noteOutputLevel();
}

void LineBackend::readSome() {
  if (input_.size() >= kLineInputCap) return;
  std::uint8_t buffer[kLineInputCap];
  const std::size_t room = kLineInputCap - input_.size();
  const ssize_t n = read(inFd_, buffer, room);
  if (n > 0) {
    std::span<const std::uint8_t> got(buffer, static_cast<std::size_t>(n));
    if (trace::on(kLineTrace)) traceBytes("in", got.data(), got.size(), got.size());
    // Neither layer makes more bytes than it takes, so the cap holds.
    std::string data, replies;
    if (telnet_ == Telnet::kOn) {
      decoder_.feed(got, data, replies);
      output_ += replies;
      noteOutputLevel();
      got = {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
    }
    std::string kept;
    if (lateAnswers_.on()) got = dropLateAnswers(got, kept);
    if (utf8_ == Utf8::kOn && !binaryTransfer()) {
      std::string cp437;
      utf8Decoder_.feed(got, cp437);
      input_.insert(input_.end(), cp437.begin(), cp437.end());
    } else {
      input_.insert(input_.end(), got.begin(), got.end());
    }
  } else if (n == 0) {
    disconnect("end of input from the caller's side");
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    disconnect(std::strerror(errno));  // EIO of a hung-up pty, a reset socket
  }
}

void LineBackend::writeSome() {
  // In pieces (pieceFor), so that the caller's queue frees room as they
  // read and its length tells how far they have read.
  const std::size_t each =
      fastReader_ ? std::max(piece_, kLineOutputHighMark) : piece_;
  std::size_t written = 0;
  bool refused = false;
  while (written < output_.size()) {
    const std::size_t piece = std::min(each, output_.size() - written);
    const ssize_t n = write(outFd_, output_.data() + written, piece);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      if (static_cast<std::size_t>(n) < piece) {
        refused = true;
        break;
      }
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      const int error = errno;
      if (trace::on(kLineTrace)) traceBytes("out", output_.data(), written, output_.size());
      output_.erase(0, written);
      disconnect(std::strerror(error));  // EPIPE: the caller is gone
      return;
    }
    refused = true;
    break;
  }
  if (trace::on(kLineTrace)) traceBytes("out", output_.data(), written, output_.size());
  if (written == 0) {
    if (refused && refusedSinceMs_ < 0) noteCallerSpeed(0, true, hw::monotonicMs());
    return;
  }
  output_.erase(0, written);
  noteOutputLevel();
  lastProgressMs_ = hw::monotonicMs();
  noteCallerSpeed(written, refused, lastProgressMs_);
  tookByte_ = false;
  unreadSeen_ = -1;  // the queue grew: its next length is the new reference
}

void LineBackend::noteCallerSpeed(std::size_t written, bool refused, std::int64_t nowMs) {
  // Only a pty's or a tty's writes cost enough to be worth it: each write
  // there is a trip through the kernel's buffer work for the reader.
  if (kind_ != LineKind::kTty && kind_ != LineKind::kPtyMaster) return;
  if (written > 0) {
    if (refusedSinceMs_ >= 0 && nowMs - refusedSinceMs_ > kFastRoomMs) {
      fastReader_ = false;  // held back for a while: a slow reader now
      speedFromMs_ = nowMs;
      speedBytes_ = 0;
    }
    refusedSinceMs_ = -1;
    if (nowMs - speedFromMs_ >= kFastSpanMs) {
      fastReader_ = fastReader_ && speedBytes_ >= kFastBytesPerSpan;
      speedFromMs_ = nowMs;
      speedBytes_ = 0;
    }
    speedBytes_ += written;
    if (speedBytes_ >= kFastBytesPerSpan) fastReader_ = true;
  }
  if (refused && refusedSinceMs_ < 0) refusedSinceMs_ = nowMs;
}

void LineBackend::watchCallerReading() {
  // While the door's bytes wait here, the caller reading what the kernel
  // holds is progress too, though the kernel takes more only in large steps.
  if (output_.empty() || !connected_ || waiting_ || outFd_ < 0) return;
  const int unread = unreadByCaller(outFd_, kind_);
  if (unread >= 0 && unreadSeen_ >= 0 && unread < unreadSeen_) lastProgressMs_ = hw::monotonicMs();
  unreadSeen_ = unread;
}

void LineBackend::checkPtyPeer() {
  if (inFd_ < 0) return;
  pollfd p{inFd_, POLLIN, 0};
  poll(&p, 1, 0);
  const bool peerOpen = (p.revents & POLLHUP) == 0;
  if (waiting_ && peerOpen) {
    waiting_ = false;
    if (trace::on(kLineTrace)) traceEvent("caller connected (the pty's other end is open)");
  }
}

void LineBackend::roundDone() {
  followTransfer();
  if (tookByte_) {
    lastProgressMs_ = hw::monotonicMs();
    tookByte_ = false;
  }
  if (kind_ == LineKind::kPtyMaster && waiting_) checkPtyPeer();
  if (kind_ == LineKind::kTty && connected_ && modemLines_) {
    termios t{};
    int bits = 0;
    if (tcgetattr(inFd_, &t) == 0 && (t.c_cflag & CLOCAL) == 0) {
      if (ioctl(inFd_, TIOCMGET, &bits) == 0) {
        dcd_ = (bits & TIOCM_CAR) != 0;
      } else if (errno == ENOTTY || errno == EINVAL) {
        modemLines_ = false;  // a pty: nothing to ask again every round
      }
    }
  }
  bool writable = writable_;
  writable_ = false;
  for (;;) {
    if (!cts_ && output_.size() < kLineOutputLowMark) cts_ = true;
    const std::size_t held = output_.size();
    fillFromUart();
    const bool filled = output_.size() > held;
    // What was here when the descriptor said it takes more and what the
    // round just moved in go out in one hand-over.
    if (!(writable || filled) || !connected_ || waiting_ || outFd_ < 0 || output_.empty()) break;
    const std::size_t before = output_.size();
    writeSome();
    writable = false;
    // Room the write made is the UART's at once (CTS may rise, THR may
    // hold a byte, the port's ring more), not a later round's: the door
    // may be waiting for the ring's room with nothing else to wake it.
    if (output_.size() >= before) break;
  }
  noteOutputLevel();
  watchCallerReading();
}

void LineBackend::fillFromUart() {
  roundFilling_ = true;
  noteOutputLevel();
  if (listener_) {
    lendOutputRoom();
    listener_();
    cpu::deliverInterrupts();
    settleWindow();
  }
  roundFilling_ = false;
}

void LineBackend::lendOutputRoom() {
  if (!connected_ || telnet_ == Telnet::kOn || utf8_ == Utf8::kOn) return;
  const std::size_t held = output_.size();
  // The byte that reaches the mark comes out of line (transmitOutOfLine).
  if (held + 1 >= kLineOutputHighMark) return;
  lendWindow(window_.data(), window_.data() + (kLineOutputHighMark - 1 - held));
}

void LineBackend::settleWindow() {
  const std::uint8_t* next = windowNext();
  if (next == nullptr) return;
  const auto used = static_cast<std::size_t>(next - window_.data());
  if (used > 0) {
    tookByte_ = true;
    output_.append(reinterpret_cast<const char*>(window_.data()), used);
  }
  takeWindowBack();
}

int LineBackend::Reader::descriptor() const {
  return line_.connected_ && !line_.waiting_ ? line_.inFd_ : -1;
}

short LineBackend::Reader::events() const {
  // RTS low, or no room: only a hang-up is watched for.
  return line_.rts_ && line_.input_.size() < kLineInputCap ? POLLIN : 0;
}

void LineBackend::Reader::onReady(short revents) {
  if ((revents & POLLIN) != 0) {
    line_.readSome();
  } else if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    line_.disconnect("the caller's side hung up");
  }
}

void LineBackend::Reader::afterPoll() {
  line_.roundDone();
}

int LineBackend::Writer::descriptor() const {
  return line_.connected_ && !line_.waiting_ && !line_.output_.empty() ? line_.outFd_ : -1;
}

short LineBackend::Writer::events() const {
  return POLLOUT;
}

void LineBackend::Writer::onReady(short revents) {
  if ((revents & POLLOUT) != 0) {
    line_.writable_ = true;  // written at the end of the round (roundDone)
  } else if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    line_.disconnect("the caller's side hung up");
  }
}

void LineBackend::traceBytes(const char* direction, const void* data, std::size_t taken,
                             std::size_t offered) {
  if (taken == 0) {
    trace::event(kLineTrace, "COM%d out 0 of %zu: the caller's side takes nothing now",
                 portNumber_, offered);
    return;
  }
  const std::string excerpt = traceExcerpt({static_cast<const std::uint8_t*>(data), taken});
  if (taken < offered) {
    trace::event(kLineTrace, "COM%d %s %zu of %zu, the rest waits \"%s\"", portNumber_, direction,
                 taken, offered, excerpt.c_str());
  } else {
    trace::event(kLineTrace, "COM%d %s %zu \"%s\"", portNumber_, direction, taken, excerpt.c_str());
  }
}

void LineBackend::traceEvent(const char* what) {
  trace::event(kLineTrace, "COM%d %s", portNumber_, what);
}

}  // namespace platform::host
