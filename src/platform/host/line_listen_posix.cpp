// A door that waits on a TCP port for its one caller.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host/line_open.h"

namespace platform::host {
namespace {

// Waits for the one caller of a listening line.
class Listener : public PollSource {
 public:
  // Keeps a reference to the line, which must therefore still exist whenever onReady runs.
  Listener(int fd, LineBackend& line) : fd_(fd), line_(line) { addSource(this); }
  ~Listener() override {
    removeSource(this);
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int descriptor() const override { return fd_; }
  short events() const override { return POLLIN; }
  void onReady(short) override {
    const int caller = accept(fd_, nullptr, nullptr);
    // After a failed accept the socket stays open, so the next readiness tries again.
    if (caller < 0) return;
    fcntl(caller, F_SETFD, FD_CLOEXEC);
    setNoDelay(caller);
    line_.acceptCaller(caller);
    close(fd_);  // one caller only
    // Marks the socket as closed, so that the destructor doesn't close a number that may by then
    // belong to another file.
    fd_ = -1;
  }

 private:
  int fd_;
  LineBackend& line_;
};

// The address a listening socket took (the port the system chose for 0).
std::string boundAddress(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  const std::string name = host;
  // Brackets keep an IPv6 address apart from its port, as in "[::1]:2323", the form splitHostPort
  // reads.
  if (name.find(':') != std::string::npos) return "[" + name + "]:" + service;
  return name + ":" + service;
}

}  // namespace

OpenedLine openListenLine(const LineChoice& choice) {
  std::string why;
  const int fd = openSocket(choice, true, why);
  if (fd < 0) return OpenedLine{.failure = why};
  OpenedLine opened;
  // The line starts without descriptors (-1 both ways); the Listener hands it the caller's through
  // acceptCaller.
  auto line = std::make_unique<LineBackend>(-1, -1, LineKind::kSocket, choice.telnet, choice.utf8);
  line->setWaitingForCaller(true);
  opened.awaited = "listening on " + boundAddress(fd);
  // From here the Listener owns fd. Its reference to the line survives the move below, which
  // passes on the pointer and leaves the object where it is.
  opened.listener = std::make_unique<Listener>(fd, *line);
  opened.line = std::move(line);
  return opened;
}

}  // namespace platform::host
