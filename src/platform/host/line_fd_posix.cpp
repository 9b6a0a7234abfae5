// A socket or terminal the board hands over on a descriptor.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/line_open.h"

namespace platform::host {
namespace {

// A TCP connection, not a Unix socket or a datagram one (TCP_NODELAY is
// for TCP only).
bool isTcpSocket(int fd) {
  int type = 0;
  int protocol = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    return false;
  }
  length = sizeof protocol;
  return getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 &&
         protocol == IPPROTO_TCP;
}

}  // namespace

OpenedLine openFdLine(const LineChoice& choice) {
  struct stat st {};
  if (fstat(choice.fd, &st) != 0) {
    return OpenedLine{.failure = "descriptor " + std::to_string(choice.fd) +
                                 " is not open: " + std::strerror(errno)};
  }
  fcntl(choice.fd, F_SETFD, FD_CLOEXEC);
  OpenedLine opened;
  LineKind kind = LineKind::kDescriptor;
  if (S_ISSOCK(st.st_mode)) {
    kind = LineKind::kSocket;
    // A board's socket as it accepted it: without this, every small write
    // after the first waits for the caller's ack.
    if (isTcpSocket(choice.fd)) setNoDelay(choice.fd);
  } else if (isatty(choice.fd)) {
    kind = LineKind::kTty;
    makeLineRaw(choice.fd, opened);
    opened.reset = resetFromTty(choice.fd);
  }
  // The board keeps its copy; ours is shut down only on a hang-up.
  opened.line = std::make_unique<LineBackend>(
      choice.fd, choice.fd, kind, kind == LineKind::kSocket ? choice.telnet : Telnet::kOff,
      choice.utf8);
  return opened;
}

}  // namespace platform::host
