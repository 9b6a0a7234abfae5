#include "platform/host/local_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/bios/speaker.h"
#include "platform/console/text_console.h"
#include "platform/host/keyboard_feed.h"
#include "platform/host/line_echo.h"
#include "platform/host/poll.h"
#include "platform/host/terminal_modes.h"
#include "platform/host/terminal_renderer.h"
#include "platform/host/transcript.h"
#include "platform/hw/clock.h"

namespace platform::host {
namespace {

// Renders at most this often while output streams; the last change is
// drawn when the interval is over (the source's deadline wakes the poll).
constexpr std::int64_t kRenderIntervalMs = 10;

class LocalConsole : public PollSource {
 public:
  void start(const LocalConsoleOptions& options);
  void stop();
  bool rendering() const { return renderer_ != nullptr; }
  bool running() const { return running_; }

  int descriptor() const override { return -1; }
  short events() const override { return 0; }
  void onReady(short) override {}
  void afterPoll() override;
  int timeoutMs() const override;

 private:
  bool running_ = false;
  std::unique_ptr<TerminalRenderer> renderer_;
  std::unique_ptr<Transcript> transcript_;
  std::unique_ptr<KeyboardFeed> keys_;
  std::int64_t lastRenderMs_ = 0;
};

// A log that fails (a closed pipe) loses the line; the door goes on.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

LocalConsole& localConsole() {
  static LocalConsole* console = new LocalConsole;  // outlives static destructors
  return *console;
}

void LocalConsole::start(const LocalConsoleOptions& options) {
  if (running_) return;
  running_ = true;
  console::setTranscriptSink(nullptr);
  console::setLineEcho(nullptr);
  transcript_.reset();
  // Remembered before the renderer: stdin and stdout are one terminal as a
  // rule, and the mode to give back is the one it had before ncurses
  // changed it.
  const bool inputTerminal = options.inputFd >= 0 && isatty(options.inputFd) != 0;
  if (inputTerminal) rememberTerminalMode(options.inputFd);
  if (options.outputFd >= 0) {
    auto renderer = std::make_unique<TerminalRenderer>(options.outputFd);
    if (renderer->start()) {
      renderer_ = std::move(renderer);
      bios::setTerminalBell([this] { renderer_->bell(); });
      lastRenderMs_ = hw::monotonicMs();
    } else {
      // A terminal of a type nobody described gets the plain transcript;
      // the sysop is told why the screen looks so.
      if (isatty(options.outputFd) != 0) {
        writeAll(options.outputFd,
                 "korvali: " + terminalTypeProblem() + "; the console is plain text.\r\n");
      }
      transcript_ = std::make_unique<Transcript>(options.outputFd);
      console::setTranscriptSink(
          [](void* transcript, char c) { static_cast<Transcript*>(transcript)->put(c); },
          transcript_.get(), transcript_->block(), transcript_->used(), transcript_->room());
    }
  } else if (options.logFd >= 0) {
    // Stays after the console stops: the exit chain's last lines are the
    // ones a board's log wants most.
    console::setLineEcho(
        [fd = options.logFd](std::string_view line) { writeAll(fd, lineForLog(line)); });
  }
  // With neither a terminal nor a transcript, no one sees the screen go
  // by until a console attaches: its output may wait until someone looks.
  console::setWatching(console::Watcher::kLocalTerminal, renderer_ != nullptr || transcript_);
  console::setHoldWhileUnwatched(true);
  if (options.inputFd >= 0) {
    if (inputTerminal) enterRawMode(options.inputFd);
    keys_ = std::make_unique<KeyboardFeed>(
        options.inputFd, inputTerminal ? KeyDecoder::Input::kTerminal : KeyDecoder::Input::kPlain);
    addSource(keys_.get());
  }
  addSource(this);
}

void LocalConsole::stop() {
  if (!running_) return;
  running_ = false;
  removeSource(this);
  if (keys_) removeSource(keys_.get());
  keys_.reset();
  if (renderer_) {
    renderer_->render();
    renderer_->stop();
    bios::setTerminalBell(nullptr);
    renderer_.reset();
    console::setWatching(console::Watcher::kLocalTerminal, transcript_ != nullptr);
  }
  if (transcript_) {
    // The sink stays: what the exit chain's later handlers (or the report
    // of a run-time error) write still reaches the transcript.
    transcript_->flush();
    transcript_->setImmediate();
  }
  restoreTerminals();
}

void LocalConsole::afterPoll() {
  if (transcript_) transcript_->flush();
  if (!renderer_) return;
  const std::int64_t now = hw::monotonicMs();
  if (now - lastRenderMs_ < kRenderIntervalMs) return;
  // Draws when the cells changed or the terminal was resized.
  renderer_->render();
  lastRenderMs_ = now;
}

int LocalConsole::timeoutMs() const {
  if (!renderer_ || !renderer_->behind()) return -1;
  const std::int64_t left = kRenderIntervalMs - (hw::monotonicMs() - lastRenderMs_);
  return left <= 0 ? 0 : static_cast<int>(left);
}

void stopAtExit() {
  localConsole().stop();
}

}  // namespace

void startLocalConsole(const LocalConsoleOptions& options) {
  LocalConsole& console = localConsole();
  if (console.running()) return;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(stopAtExit);
  }
  console.start(options);
}

void stopLocalConsole() {
  localConsole().stop();
}

bool localConsoleRendering() {
  return localConsole().rendering();
}

}  // namespace platform::host
