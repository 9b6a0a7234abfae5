#include "platform/host/console_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/bios/speaker.h"
#include "platform/bios/video.h"
#include "platform/console/text_console.h"
#include "platform/host/console_protocol.h"
#include "platform/host/key_decoder.h"
#include "platform/host/poll.h"
#include "platform/host/settings.h"
#include "platform/host/terminal_modes.h"
#include "platform/hw/clock.h"

namespace platform::host {
namespace {

namespace wire = console_wire;

constexpr std::string_view kScheme = "unix:";
constexpr std::string_view kBusy = "Another sysop is attached to this door.";
// Screen changes go out at most this often, as on the local terminal.
constexpr std::int64_t kSendIntervalMs = 10;
// What may wait for a console that does not read: a few whole screens.
// Past it the console is dropped, never the door held up.
constexpr std::size_t kMaxQueuedBytes = 64 * 1024;
// Keys taken from the socket but not yet in the BIOS buffer; the socket
// is not read while any wait.
constexpr std::size_t kMaxPendingKeys = 32;
constexpr std::size_t kReadBytes = 96;
// The BIOS Shift byte's Shift, Ctrl and Alt bits: all a key frame may set.
constexpr std::uint8_t kShiftBits = bios::kRightShift | bios::kLeftShift | bios::kCtrl | bios::kAlt;
constexpr int kGoodbyeMs = 200;
// A connection that has not said Hello by then is dropped: it would hold
// the one sysop's place for good.
constexpr std::int64_t kHelloWaitMs = 3000;

struct CursorImage {
  int row = -1;
  int column = -1;
  bool hidden = false;
  bool operator==(const CursorImage&) const = default;
};

CursorImage currentCursor() {
  return {bios::cursorRow(), bios::cursorColumn(), bios::cursorHidden()};
}

// The console window's corners, 0-based, as the Window frame carries them.
struct WindowImage {
  int left = -1;
  int top = -1;
  int right = -1;
  int bottom = -1;
  bool operator==(const WindowImage&) const = default;
};

WindowImage currentWindow() {
  const console::Window w = console::window();
  return {w.left - 1, w.top - 1, w.right - 1, w.bottom - 1};
}

std::uint8_t cursorFlags(const CursorImage& cursor) {
  return cursor.hidden ? wire::kCursorHidden : 0;
}

void appendRowCells(std::vector<std::uint8_t>& payload, const console::Row& row) {
  for (const console::Cell& cell : row) {
    payload.push_back(cell.character);
    payload.push_back(cell.attribute);
  }
}

// Whether the peer runs as this user (or as root, who could anyway).
bool trustedPeer(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == ::geteuid() || peer.uid == 0;
}

// The socket file as a signal handler may see it: plain storage only.
std::array<char, 128> fatalPath{};
std::uint64_t fatalDevice = 0;
std::uint64_t fatalInode = 0;

// A signal that ends the program outside the exit chain still takes the
// socket file with it, if the file is still ours.
extern "C" void removeSocketOnFatalSignal() {
  if (fatalPath[0] == '\0') return;
  struct stat now {};
  if (::lstat(fatalPath.data(), &now) == 0 &&
      static_cast<std::uint64_t>(now.st_dev) == fatalDevice &&
      static_cast<std::uint64_t>(now.st_ino) == fatalInode) {
    ::unlink(fatalPath.data());
  }
}

class ConsoleServer {
 public:
  bool start(const std::string& path);
  void stop(std::uint8_t exitCode);
  bool running() const { return socket_.fd >= 0; }

 private:
  class Listener : public PollSource {
   public:
    explicit Listener(ConsoleServer& server) : server_(server) {}
    int descriptor() const override { return server_.socket_.fd; }
    short events() const override { return POLLIN; }
    void onReady(short) override { server_.acceptConsole(); }

   private:
    ConsoleServer& server_;
  };
  class Attached : public PollSource {
   public:
    explicit Attached(ConsoleServer& server) : server_(server) {}
    int descriptor() const override { return server_.fd_; }
    short events() const override;
    void onReady(short revents) override;
    void afterPoll() override { server_.afterPoll(); }
    int timeoutMs() const override;

   private:
    ConsoleServer& server_;
  };

  void acceptConsole();
  void attach(int fd);
  void detach();
  void readSome();
  void writeSome();
  void handle(const wire::Frame& frame);
  void afterPoll();
  void deliverKeys();
  void queueScreen();
  void queueWindow();
  void queueChanges();
  bool screenChanged() const;
  void queue(wire::FrameType type, const std::vector<std::uint8_t>& payload);

  std::string path_;
  ConsoleSocket socket_;
  Listener listener_{*this};
  Attached attached_{*this};
  int fd_ = -1;
  bool greeted_ = false;  // the console's Hello came
  std::int64_t helloDueMs_ = 0;
  std::unique_ptr<wire::FrameReader> reader_;
  std::string out_;
  std::deque<DecodedKey> pendingKeys_;
  std::array<console::Row, console::kMaxRows> sent_{};
  std::uint64_t sentChanges_ = 0;  // the screen's change count when last sent
  int sentRows_ = 0;
  CursorImage sentCursor_;
  WindowImage sentWindow_;
  std::int64_t lastSendMs_ = 0;
  std::uint32_t sentBells_ = 0;
};

ConsoleServer& server() {
  static ConsoleServer* s = new ConsoleServer;  // outlives static destructors
  return *s;
}

bool ConsoleServer::start(const std::string& path) {
  if (running()) return true;
  socket_ = openConsoleSocket(path);
  if (socket_.fd < 0) {
    std::fprintf(stderr, "korvali: console (unix:%s): %s\n", path.c_str(), socket_.error.c_str());
    std::fflush(stderr);
    return false;
  }
  path_ = path;
  addSource(&listener_);
  if (path.size() < fatalPath.size()) {
    std::memcpy(fatalPath.data(), path.c_str(), path.size() + 1);
    fatalDevice = socket_.device;
    fatalInode = socket_.inode;
    setFatalSignalCleanup(removeSocketOnFatalSignal);
    installFatalSignalRestore();
  }
  return true;
}

void ConsoleServer::stop(std::uint8_t exitCode) {
  if (!running()) return;
  if (fd_ >= 0) {
    queueChanges();
    const std::vector<std::uint8_t> code{exitCode};
    queue(wire::FrameType::kBye, code);
    // A short while for the last words; a console that takes nothing
    // keeps the door no longer.
    const std::int64_t end = hw::monotonicMs() + kGoodbyeMs;
    while (fd_ >= 0 && !out_.empty() && hw::monotonicMs() < end) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(end - hw::monotonicMs())) <= 0) break;
      writeSome();
    }
    detach();
  }
  removeSource(&listener_);
  setFatalSignalCleanup(nullptr);
  fatalPath[0] = '\0';
  closeConsoleSocket(path_, socket_);
}

void ConsoleServer::acceptConsole() {
  const int fd = ::accept4(socket_.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  if (!trustedPeer(fd)) {
    ::close(fd);
    return;
  }
  if (fd_ >= 0) {
    // One console at a time: the newcomer is told why, in one try.
    std::string refusal;
    wire::appendFrame(refusal, wire::FrameType::kRefused, kBusy);
    [[maybe_unused]] const ssize_t ignored =
        ::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
    ::close(fd);
    return;
  }
  attach(fd);
}

void ConsoleServer::attach(int fd) {
  fd_ = fd;
  greeted_ = false;
  helloDueMs_ = hw::monotonicMs() + kHelloWaitMs;
  reader_ = std::make_unique<wire::FrameReader>(wire::kMaxConsolePayload);
  out_.clear();
  pendingKeys_.clear();
  sentBells_ = bios::terminalBellsRung();  // bells before the attach are past
  console::setWatching(console::Watcher::kAttachedConsole, true);
  wire::appendFrame(out_, wire::FrameType::kHello, wire::helloPayload());
  queueScreen();
  addSource(&attached_);
}

void ConsoleServer::detach() {
  if (fd_ < 0) return;
  removeSource(&attached_);
  ::close(fd_);
  fd_ = -1;
  console::setWatching(console::Watcher::kAttachedConsole, false);
  reader_.reset();
  out_.clear();
  pendingKeys_.clear();
}

short ConsoleServer::Attached::events() const {
  short events = 0;
  // Keys still waiting for room in the BIOS buffer hold the rest back in
  // the socket.
  if (server_.pendingKeys_.empty()) events |= POLLIN;
  if (!server_.out_.empty()) events |= POLLOUT;
  return events;
}

void ConsoleServer::Attached::onReady(short revents) {
  if ((revents & POLLIN) != 0) server_.readSome();
  if (server_.fd_ >= 0 && (revents & POLLOUT) != 0) server_.writeSome();
  if (server_.fd_ >= 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
      (revents & POLLIN) == 0) {
    server_.detach();
  }
}

int ConsoleServer::Attached::timeoutMs() const {
  if (!server_.pendingKeys_.empty() && bios::keyBufferFree() > 0) return 0;
  const std::int64_t now = hw::monotonicMs();
  // A door that goes to sleep right after drawing must not keep the
  // console waiting for what it drew.
  std::int64_t left = -1;
  if (server_.screenChanged() || bios::terminalBellsRung() != server_.sentBells_) {
    left = std::max<std::int64_t>(kSendIntervalMs - (now - server_.lastSendMs_), 0);
  }
  if (!server_.greeted_) {
    const std::int64_t hello = std::max<std::int64_t>(server_.helloDueMs_ - now, 0);
    left = left < 0 ? hello : std::min(left, hello);
  }
  return static_cast<int>(left);
}

// Asked every poll round: the change count, not the rows, so a round
// with nothing new on the screen costs one comparison.
bool ConsoleServer::screenChanged() const {
  return console::changeCount() != sentChanges_;
}

void ConsoleServer::readSome() {
  std::uint8_t buffer[kReadBytes];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    detach();  // the sysop detached, or the console went away
    return;
  }
  if (n < 0) return;
  reader_->feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
  for (const wire::Frame& frame : reader_->takeFrames()) {
    handle(frame);
    if (fd_ < 0) return;
  }
  if (reader_->failed()) detach();
}

void ConsoleServer::handle(const wire::Frame& frame) {
  if (!greeted_) {
    // The first frame must be a Hello of our version, nothing else.
    if (frame.type != wire::FrameType::kHello || !wire::isOurHello(frame.payload)) {
      detach();
      return;
    }
    greeted_ = true;
    return;
  }
  if (frame.type != wire::FrameType::kKey || frame.payload.size() != wire::kKeyBytes) {
    detach();
    return;
  }
  const auto key = static_cast<std::uint16_t>(frame.payload[0] | frame.payload[1] << 8);
  if (key == 0) return;  // no key at all
  const auto shift = static_cast<std::uint8_t>(frame.payload[2] & kShiftBits);
  if (pendingKeys_.size() < kMaxPendingKeys) pendingKeys_.push_back(DecodedKey{key, shift});
}

void ConsoleServer::writeSome() {
  while (!out_.empty()) {
    const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    detach();
    return;
  }
}

void ConsoleServer::afterPoll() {
  if (fd_ < 0) return;
  if (!greeted_ && hw::monotonicMs() >= helloDueMs_) {
    detach();
    return;
  }
  deliverKeys();
  const std::int64_t now = hw::monotonicMs();
  if (now - lastSendMs_ < kSendIntervalMs) return;
  lastSendMs_ = now;
  if (!screenChanged() && bios::terminalBellsRung() == sentBells_) return;
  queueChanges();
  if (fd_ >= 0 && !out_.empty()) writeSome();
}

void ConsoleServer::deliverKeys() {
  while (!pendingKeys_.empty() &&
         bios::pushKey(pendingKeys_.front().key, pendingKeys_.front().shift)) {
    pendingKeys_.pop_front();
  }
}

void ConsoleServer::queue(wire::FrameType type, const std::vector<std::uint8_t>& payload) {
  if (fd_ < 0) return;
  if (out_.size() + wire::kHeaderBytes + payload.size() > kMaxQueuedBytes) {
    detach();  // it has stopped reading: let it go, the door goes on
    return;
  }
  wire::appendFrame(out_, type, payload);
}

void ConsoleServer::queueScreen() {
  sentChanges_ = console::changeCount();
  const int rows = console::screenRows();
  sentCursor_ = currentCursor();
  std::vector<std::uint8_t> payload{
      static_cast<std::uint8_t>(rows), static_cast<std::uint8_t>(sentCursor_.row),
      static_cast<std::uint8_t>(sentCursor_.column), cursorFlags(sentCursor_)};
  payload.reserve(wire::kScreenHeaderBytes + static_cast<std::size_t>(rows) * wire::kRowBytes);
  for (int row = 0; row < rows; ++row) {
    sent_[static_cast<std::size_t>(row)] = console::readRow(row + 1);
    appendRowCells(payload, sent_[static_cast<std::size_t>(row)]);
  }
  sentRows_ = rows;
  queue(wire::FrameType::kScreen, payload);
  // A new screen gives the console a whole window: the door's follows.
  queueWindow();
}

// The window tells the console which rows are the door's text and which
// (above it) the status bar's, so its copy of the last screen leaves the
// bar out as the door's own does.
void ConsoleServer::queueWindow() {
  sentWindow_ = currentWindow();
  queue(wire::FrameType::kWindow,
        {static_cast<std::uint8_t>(sentWindow_.left), static_cast<std::uint8_t>(sentWindow_.top),
         static_cast<std::uint8_t>(sentWindow_.right),
         static_cast<std::uint8_t>(sentWindow_.bottom)});
}

void ConsoleServer::queueChanges() {
  sentChanges_ = console::changeCount();
  if (console::screenRows() != sentRows_) {
    queueScreen();
    return;
  }
  std::vector<std::uint8_t> payload;
  for (int row = 0; row < sentRows_ && fd_ >= 0; ++row) {
    const console::Row now = console::readRow(row + 1);
    console::Row& sent = sent_[static_cast<std::size_t>(row)];
    if (now == sent) continue;
    sent = now;
    payload.clear();
    payload.push_back(static_cast<std::uint8_t>(row));
    appendRowCells(payload, now);
    queue(wire::FrameType::kRow, payload);
  }
  if (fd_ >= 0 && currentWindow() != sentWindow_) queueWindow();
  if (fd_ >= 0 && bios::terminalBellsRung() != sentBells_) {
    sentBells_ = bios::terminalBellsRung();
    queue(wire::FrameType::kBell, {});
  }
  const CursorImage cursor = currentCursor();
  if (fd_ >= 0 && cursor != sentCursor_) {
    sentCursor_ = cursor;
    queue(wire::FrameType::kCursor,
          {static_cast<std::uint8_t>(cursor.row), static_cast<std::uint8_t>(cursor.column),
           cursorFlags(cursor)});
  }
}

}  // namespace

std::optional<std::string> consoleSettingProblem() {
  const auto value = setting("DOOR_CONSOLE", "console");
  if (!value || value->empty()) return std::nullopt;
  if (!value->starts_with(kScheme) || value->size() == kScheme.size()) {
    return "console (" + *value + "): not a console socket (unix:PATH)";
  }
  return std::nullopt;
}

void startConsoleServer() {
  const auto value = setting("DOOR_CONSOLE", "console");
  if (!value || value->empty() || consoleSettingProblem()) return;
  server().start(value->substr(kScheme.size()));
}

void stopConsoleServer(std::uint8_t exitCode) {
  server().stop(exitCode);
}

}  // namespace platform::host
