// A fresh pty for the caller; the name of its other end goes to stderr.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/line_open.h"
#include "platform/host/local_console.h"

namespace platform::host {
namespace {

// Wakes the poll when someone opens the pty's other end, so that a waiting
// door sees its caller at once: until then the pty itself has nothing to
// poll for (with its other end closed it reports a hang-up at every look).
class PeerOpenWatch : public PollSource {
 public:
  PeerOpenWatch(const std::string& peer, const LineBackend& line) : line_(line) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, peer.c_str(), IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
    addSource(this);
  }
  ~PeerOpenWatch() override {
    removeSource(this);
    if (fd_ >= 0) close(fd_);
  }
  PeerOpenWatch(const PeerOpenWatch&) = delete;
  PeerOpenWatch& operator=(const PeerOpenWatch&) = delete;
  // The line looks for its caller after every round (LineBackend).
  int descriptor() const override { return line_.waitingForCaller() ? fd_ : -1; }
  short events() const override { return POLLIN; }
  void onReady(short) override {
    char events[512];
    while (read(fd_, events, sizeof events) > 0) {
    }
  }

 private:
  int fd_ = -1;
  const LineBackend& line_;
};

}  // namespace

OpenedLine openPtyLine(int com, const LineChoice& choice) {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
    const std::string reason = std::strerror(errno);
    if (fd >= 0) close(fd);
    return OpenedLine{.failure = "cannot create a pty: " + reason};
  }
  const char* name = ptsname(fd);
  const std::string peer = name != nullptr ? name : "";
  // The caller's side passes bytes raw; the setting stays with the pty.
  const int slave = open(peer.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    makeRaw(slave);
    close(slave);
  }
  // On the terminal the console draws on, the line would land in the
  // middle of its screen, where the waiting screen names the pty anyway.
  if (!(localConsoleRendering() && isatty(STDERR_FILENO))) {
    std::fprintf(stderr, "korvali: COM%d on %s\n", com, peer.c_str());
    std::fflush(stderr);
  }
  OpenedLine opened;
  auto line =
      std::make_unique<LineBackend>(fd, fd, LineKind::kPtyMaster, Telnet::kOff, choice.utf8);
  line->setWaitingForCaller(true);
  opened.listener = std::make_unique<PeerOpenWatch>(peer, *line);
  opened.awaited = "pty " + peer;
  opened.line = std::move(line);
  return opened;
}

}  // namespace platform::host
