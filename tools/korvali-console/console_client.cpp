/*
 * Attaches this terminal to a running door over a Unix socket: it draws the door's screen and
 * sends back the keys typed here. runConsole() connects, checks who is on the other end and hands
 * the descriptor to a Session. The session first exchanges Hello frames, then loops around poll():
 * frames from the door change the mirrored screen, which the renderer draws, and decoded keys are
 * queued in out_ for sending. Whatever ends the session is recorded in end_, which stops the loop
 * and picks the closing message and exit code. Signal handlers only set flags.
 */
#include "console_client.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/host_path.h"
#include "platform/console/text_console.h"
#include "platform/host/console_protocol.h"
#include "platform/host/key_decoder.h"
#include "platform/host/socket_place.h"
#include "platform/host/terminal_modes.h"
#include "platform/host/terminal_renderer.h"
#include "platform/hw/clock.h"
#include "screen_mirror.h"

namespace korvali_console {
namespace {

namespace wire = platform::host::console_wire;
using platform::host::KeyDecoder;

// Bounds the whole greeting, not each read: a door that sends its Hello in small pieces gets no
// more time.
constexpr int kHelloWaitMs = 5000;
// Time allowed for the socket to appear, tried anew every kRetryMs: about 40 attempts at most.
constexpr std::int64_t kDoorStartingMs = 2000;
constexpr int kRetryMs = 50;
// The longest one round of the session's loop sleeps when nothing happens.
constexpr int kRoundMs = 200;
// What may wait for the door to read; a door that takes no keys for this
// long is not there any more.
constexpr std::size_t kMaxQueuedBytes = 4096;

// Written by the handlers and read in the loops, hence volatile and sig_atomic_t, which a handler
// may set without tearing. Zero means no stop was asked for, as no signal has that number.
volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t resized = 0;

extern "C" void noteStop(int signalNumber) {
  stopSignal = signalNumber;
}
extern "C" void noteResize(int) {
  resized = 1;
}

// Has to run before connecting, since both the wait for the socket and the wait for the Hello look
// at stopSignal.
void installSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = noteStop;  // no SA_RESTART: poll() returns at once
  for (int s : {SIGHUP, SIGTERM, SIGINT}) sigaction(s, &action, nullptr);
  action.sa_handler = noteResize;
  sigaction(SIGWINCH, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Writing to an output whose reader has gone then fails with EPIPE instead of killing the
  // process before the terminal is restored.
  sigaction(SIGPIPE, &ignore, nullptr);
}

void complain(const std::string& text) {
  std::fprintf(stderr, "korvali-console: %s\n", text.c_str());
}

// What a sysop can mend when no socket is there: a door makes none in a
// directory that is missing or that others may write to (it says so on its
// stderr, which a board often sends nowhere).
std::string whyNoSocket(const std::string& path) {
  // The answer is appended to the message of connectTo(), so each text brings its own leading
  // space or semicolon, and an empty one leaves the message as it is.
  const std::string directory = base::directoryOf(path);
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return " (there is no directory " + directory + ")";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    const std::string why =
        "; a door makes its socket only in a directory no one but its user "
        "may write to (mkdir -m 700 DIR), and others may write to ";
    return why + directory;
  }
  if (const auto problem = platform::host::untrustedDirectory(directory, ::geteuid())) {
    return "; a door makes its socket only where no one else could swap it, and " + *problem;
  }
  return {};
}

// Why the door on the other end is not to be trusted with the sysop's
// keys, or nothing: a socket someone else could have planted or swapped,
// or a process of another user behind it.
std::optional<std::string> untrustedDoor(int fd, const std::string& path) {
  const uid_t uid = ::geteuid();
  // The path is looked at first, then the process: an acceptable path alone does not tell who is
  // listening behind it.
  if (auto problem = platform::host::untrustedSocket(path, uid)) return problem;
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    return std::string("cannot ask who serves it: ") + std::strerror(errno);
  }
  // Root is accepted besides this user.
  if (peer.uid != uid && peer.uid != 0) {
    return "the program serving it runs as user " + std::to_string(peer.uid) +
           ", not as this user";
  }
  return std::nullopt;
}

// Returns a connected descriptor that the caller must close, or -1 after having told the reason on
// stderr.
int connectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte must stay free for the closing NUL, which the zeroed address already holds. With the
  // 108 bytes Linux gives sun_path, a path of 107 still fits and one of 108 is refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    complain(path + ": not a socket path");
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  // A door started a moment ago may not have made its socket yet.
  const std::int64_t giveUp = platform::hw::monotonicMs() + kDoorStartingMs;
  for (;;) {
    // Each attempt takes a new socket, because POSIX leaves the state of one unspecified after a
    // failed connect().
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      complain(std::string("cannot make a socket: ") + std::strerror(errno));
      return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      // Checked before a byte is sent: a forged door learns nothing.
      if (const auto problem = untrustedDoor(fd, path)) {
        ::close(fd);
        complain(path + ": not attaching: " + *problem);
        return -1;
      }
      return fd;
    }
    // Kept at once, since close() may change errno.
    const int error = errno;
    ::close(fd);
    // ENOENT means there is no socket file yet, ECONNREFUSED that there is one with nobody
    // listening. Both may pass while a door starts; any other error is final and is not retried.
    const bool notYet = error == ENOENT || error == ECONNREFUSED;
    if (notYet && platform::hw::monotonicMs() < giveUp && stopSignal == 0) {
      ::usleep(kRetryMs * 1000);
      continue;
    }
    if (notYet) {
      complain(path + ": no door serves a console there" + whyNoSocket(path));
    } else {
      complain(path + ": cannot connect: " + std::strerror(error));
    }
    return -1;
  }
}

// Why the screen cannot be drawn here: no terminal, or none ncurses knows.
std::string terminalProblem() {
  // Asked first, as the terminal's type means nothing when the output goes to a file or a pipe.
  if (::isatty(STDOUT_FILENO) == 0) return "standard output is not a terminal";
  return platform::host::terminalTypeProblem();
}

// One attachment from the Hello to the farewell. It owns the descriptor and closes it when
// destroyed; copying is ruled out because two owners would close it twice.
class Session {
 public:
  explicit Session(int fd) : fd_(fd) {}
  ~Session() { ::close(fd_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int run();

 private:
  // kNone means the session goes on. handle() ignores frames once another value is set, so what
  // follows a Bye in the same batch has no effect.
  enum class End { kNone, kDetached, kDoorEnded, kDropped, kBroken, kSignal };

  // Reads until the door's first frame; its Hello, or why not.
  bool greet();
  bool readDoor();
  void handle(const wire::Frame& frame);
  void readKeys();
  void sendKey(const platform::host::DecodedKey& key);
  void writeSome();
  void noteCutScreen();

  int fd_;
  wire::FrameReader reader_{wire::kMaxDoorPayload};
  KeyDecoder decoder_{KeyDecoder::Input::kTerminal};
  // Bytes waiting for the door. A partial send leaves the rest here, so frames always go out whole
  // and in order.
  std::string out_;
  End end_ = End::kNone;
  // The terminal was smaller than the door's screen (the tallest screen
  // that it cut).
  struct Cut {
    int columns;
    int rows;
    int doorRows;
  };
  std::optional<Cut> cut_;
  std::optional<int> doorExitCode_;
  // Settled by greet(); it decides which frames handle() accepts.
  std::uint8_t doorVersion_ = wire::kVersion;
  // Points to a local of run(). It is null during the greeting and again once drawing stops, and
  // handle() then drops a bell.
  platform::host::TerminalRenderer* renderer_ = nullptr;  // while drawing
};

bool Session::greet() {
  const std::int64_t deadline = platform::hw::monotonicMs() + kHelloWaitMs;
  for (;;) {
    const std::int64_t left = deadline - platform::hw::monotonicMs();
    if (left <= 0 || stopSignal != 0) {
      complain("the door does not answer");
      return false;
    }
    pollfd p{fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the deadline and the stop
    // signal are tested.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    std::uint8_t buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      complain("the door closed the connection");
      return false;
    }
    reader_.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    if (reader_.failed()) {
      complain("the door speaks another protocol");
      return false;
    }
    std::vector<wire::Frame> frames = reader_.takeFrames();
    // Only part of a frame has come; the reader keeps it until the next bytes.
    if (frames.empty()) continue;
    const wire::Frame& first = frames.front();
    if (first.type == wire::FrameType::kRefused) {
      complain(std::string(first.payload.begin(), first.payload.end()));
      return false;
    }
    // Zero stands for a first frame that is no Hello, and gets its own wording below.
    const std::uint8_t version =
        first.type == wire::FrameType::kHello ? wire::helloVersion(first.payload) : 0;
    if (version < wire::kFirstVersion || version > wire::kVersion) {
      complain(version == 0 ? std::string("the door speaks another protocol")
                            : "the door speaks version " + std::to_string(version) +
                                  " of the console protocol, this korvali-console only " +
                                  std::to_string(wire::kFirstVersion) + " to " +
                                  std::to_string(wire::kVersion) + ": install both from one build");
      return false;
    }
    doorVersion_ = version;
    // The door may send its screen right behind the Hello, and one read can bring both. Those
    // frames have left the reader and would be lost if not handled here. doorVersion_ must be set
    // before, as handle() tests it.
    for (std::size_t i = 1; i < frames.size(); ++i) handle(frames[i]);
    if (end_ == End::kBroken) {
      complain("the door sent a broken screen");
      return false;
    }
    // An older door is answered in its own version, at once: a door drops
    // a console that has not said Hello within a few seconds.
    wire::appendFrame(out_, wire::FrameType::kHello, wire::helloPayload(doorVersion_));
    writeSome();
    return true;
  }
}

bool Session::readDoor() {
  std::uint8_t buffer[16384];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  // Nothing to read now is no reason to end; the next round asks again.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  if (n <= 0) {
    // A reason noted earlier is kept, so a closed connection does not replace it.
    if (end_ == End::kNone) end_ = End::kDropped;
    return false;
  }
  reader_.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
  // Complete frames are handled before the reader's failure is looked at, so good frames ahead of
  // a broken one still take effect.
  for (const wire::Frame& frame : reader_.takeFrames()) handle(frame);
  if (reader_.failed()) end_ = End::kBroken;
  return end_ == End::kNone;
}

void Session::handle(const wire::Frame& frame) {
  if (end_ != End::kNone) return;
  switch (frame.type) {
    case wire::FrameType::kBye:
      if (frame.payload.size() != wire::kByeBytes) {
        end_ = End::kBroken;
        return;
      }
      doorExitCode_ = frame.payload[0];
      end_ = End::kDoorEnded;
      return;
    case wire::FrameType::kBell:
      if (!frame.payload.empty()) {
        end_ = End::kBroken;
        return;
      }
      if (renderer_ != nullptr) renderer_->bell();
      return;
    case wire::FrameType::kWindow:
      // Window frames belong to version 2 and later; from a door that said 1 they break the
      // protocol.
      if (doorVersion_ < 2) {
        end_ = End::kBroken;
        return;
      }
      [[fallthrough]];
    case wire::FrameType::kScreen:
    case wire::FrameType::kRow:
    case wire::FrameType::kCursor:
      if (!applyScreenFrame(frame)) end_ = End::kBroken;
      return;
    default:
      // A second Hello or a late Refused ends up here too: both are valid only as the first frame,
      // which greet() takes.
      end_ = End::kBroken;
      return;
  }
}

void Session::readKeys() {
  std::uint8_t buffer[64];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  // An end of input or a lasting error ends the session; EINTR and EAGAIN only mean there is
  // nothing this time.
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    end_ = End::kDetached;  // the terminal is gone
    return;
  }
  if (n > 0) {
    decoder_.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)),
                  platform::hw::monotonicMs());
  }
}

void Session::sendKey(const platform::host::DecodedKey& key) {
  // Only the low byte is compared, whatever the high byte or the shift state; the key itself is
  // not sent to the door.
  if ((key.key & 0xFF) == kDetachCharacter) {
    end_ = End::kDetached;
    return;
  }
  // Low byte first, then high byte, then shift state: a key of 0x4800 goes out as 0x00, 0x48 and
  // the shift byte.
  const std::uint8_t payload[wire::kKeyBytes] = {static_cast<std::uint8_t>(key.key & 0xFF),
                                                 static_cast<std::uint8_t>(key.key >> 8),
                                                 key.shift};
  // Tested before appending, so the queue can pass the limit by one frame at most. Later keys are
  // dropped until the door reads again.
  if (out_.size() > kMaxQueuedBytes) return;  // the door is not reading
  wire::appendFrame(out_, wire::FrameType::kKey, payload);
}

void Session::writeSome() {
  while (!out_.empty()) {
    // Never blocks: a door that reads slowly must not stop the drawing. What is left goes out when
    // poll() reports room.
    const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (end_ == End::kNone) end_ = End::kDropped;
    return;
  }
}

void Session::noteCutScreen() {
  const int doorRows = platform::console::screenRows();
  // Only a taller screen than the one noted can replace it. After a cut at 25 rows, a door screen
  // of 50 is measured again, while a return to 25 is not.
  if (cut_ && cut_->doorRows >= doorRows) return;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return;
  if (size.ws_col < platform::console::kColumns || size.ws_row < doorRows) {
    cut_ = Cut{size.ws_col, size.ws_row, doorRows};
  }
}

int Session::run() {
  if (!greet()) return kExitRefused;
  platform::host::TerminalRenderer renderer(STDOUT_FILENO);
  // Has to come before raw mode, so that restoreTerminals() at the end has the user's own settings
  // to go back to.
  platform::host::rememberTerminalMode(STDIN_FILENO);
  if (!renderer.start()) {
    complain(terminalProblem());
    return kExitRefused;
  }
  platform::host::enterRawMode(STDIN_FILENO);
  renderer_ = &renderer;
  // If the door's Bye came along with its Hello, end_ is already set and the loop is skipped,
  // leaving just the farewell.
  while (end_ == End::kNone) {
    if (stopSignal != 0) {
      end_ = End::kSignal;
      break;
    }
    writeSome();
    int waitMs = kRoundMs;
    if (const auto deadline = decoder_.deadlineMs()) {
      const std::int64_t left = *deadline - platform::hw::monotonicMs();
      // The decoder's deadline can shorten the round but not lengthen it: 30 ms left gives a wait
      // of 30, 500 left gives 200, and a deadline already past gives 0.
      waitMs = left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, kRoundMs));
    }
    // POLLOUT is asked for only while something is queued. A socket with room is always writable,
    // and poll() would return at once in every round.
    pollfd fds[2] = {{fd_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0},
                     {STDIN_FILENO, POLLIN, 0}};
    ::poll(fds, 2, waitMs);
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readDoor();
    if (end_ == End::kNone && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readKeys();
    // Runs in every round, also when no byte came, since a key may be waiting only for its time to
    // run out.
    decoder_.expire(platform::hw::monotonicMs());
    for (const auto& key : decoder_.takeKeys()) {
      // Keys typed after the detach key in the same batch are dropped.
      if (end_ == End::kNone) sendKey(key);
    }
    if (resized != 0) resized = 0;
    renderer.render();  // draws what changed, and follows a new size
    noteCutScreen();
  }
  // One last try for keys still queued; it does not wait for a door that is not reading.
  writeSome();
  renderer_ = nullptr;
  // The screen is given back before anything is printed, so that the closing lines land in the
  // shell's normal output.
  renderer.stop();
  platform::host::restoreTerminals();
  if (cut_) {
    // Nothing on the screen told the sysop; the shell is told now.
    std::printf("korvali-console: the door's screen is 80 x %d, this terminal only %d x %d.\n",
                cut_->doorRows, cut_->columns, cut_->rows);
  }
  switch (end_) {
    case End::kDoorEnded:
      std::printf("korvali-console: the door ended (exit code %d).\n", doorExitCode_.value_or(0));
      return kExitDone;
    case End::kDropped:
      std::printf("korvali-console: the door let the console go.\n");
      return kExitDone;
    case End::kBroken:
      complain("the door sent a frame this console cannot read");
      return kExitRefused;
    // Detaching by key, losing the terminal and being stopped by a signal all end here: the door
    // keeps running and the exit code is kExitDone.
    default:
      std::printf("korvali-console: detached; the door goes on.\n");
      return kExitDone;
  }
}

}  // namespace

int runConsole(const std::string& socketPath) {
  installSignals();
  // Told before attaching, so a console that cannot draw never takes the
  // door's one place.
  if (::isatty(STDOUT_FILENO) == 0) {
    complain(terminalProblem());
    return kExitRefused;
  }
  const int fd = connectTo(socketPath);
  if (fd < 0) return kExitRefused;
  // From here the session owns the descriptor and closes it on each way out of run().
  Session session(fd);
  return session.run();
}

}  // namespace korvali_console
