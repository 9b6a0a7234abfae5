// A caller the door connects to over TCP, and the socket set-up that the
// listening line shares.

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host/line_open.h"

namespace platform::host {

int openSocket(const LineChoice& choice, bool listening) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // With no host given, this yields the wildcard address for bind; without the flag, a null host
  // means loopback.
  if (listening) hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const char* host = choice.host.empty() ? nullptr : choice.host.c_str();
  if (getaddrinfo(host, choice.port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  // Tries the resolved addresses in order and keeps the first that works. Each failure closes its
  // socket and puts fd back to -1, so running out of addresses returns -1.
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (listening) {
      const int on = 1;
      // Lets a restarted door bind its port again while old connections linger in TIME_WAIT.
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) break;
    } else if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      break;
    }
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

OpenedLine openTcpLine(const LineChoice& choice) {
  const int fd = openSocket(choice, false);
  // The connect has finished by now, so this line starts with its caller present and needs no
  // listener.
  if (fd < 0) {
    return OpenedLine{.failure = "cannot connect"};
  }
  OpenedLine opened;
  opened.line =
      std::make_unique<LineBackend>(fd, fd, LineKind::kSocket, choice.telnet, choice.utf8);
  return opened;
}

}  // namespace platform::host
