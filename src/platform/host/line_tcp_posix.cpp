// A caller the door connects to over TCP, and the socket set-up that the
// listening line shares.

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/line_open.h"

namespace platform::host {

namespace {

// How a host and port read in a message: [::1]:23 for an IPv6 address.
std::string shownAddress(const LineChoice& choice) {
  // A colon in the host marks an IPv6 address; without brackets its last group would run into the
  // port.
  const bool v6 = choice.host.find(':') != std::string::npos;
  return (v6 ? "[" + choice.host + "]" : choice.host) + ":" + choice.port;
}

}  // namespace

// Small writes go out at once instead of waiting for earlier data to be acknowledged. A refusal is
// ignored, as the line works without it.
void setNoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Returns an open descriptor that the caller then owns, or -1 with the reason in why.
int openSocket(const LineChoice& choice, bool listening, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (listening) hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  // A null host together with AI_PASSIVE gives the wildcard address, so a listening line without a
  // host takes callers on all interfaces.
  const char* host = choice.host.empty() ? nullptr : choice.host.c_str();
  const std::string what = (listening ? "cannot listen on " : "cannot connect to ") +
                           (choice.host.empty() ? "port " + choice.port : shownAddress(choice));
  if (const int error = getaddrinfo(host, choice.port.c_str(), &hints, &found); error != 0) {
    // EAI_SYSTEM means that the real reason is in errno; the other codes have texts of their own.
    why = what + ": " + (error == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(error));
    return -1;
  }
  int fd = -1;
  int lastError = 0;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    if (listening) {
      const int on = 1;
      // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT.
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) break;
    } else if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      setNoDelay(fd);
      break;
    }
    // Of several addresses, the last one's reason is given.
    lastError = errno;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) why = what + ": " + std::strerror(lastError);
  return fd;
}

OpenedLine openTcpLine(const LineChoice& choice) {
  std::string why;
  const int fd = openSocket(choice, false, why);
  if (fd < 0) return OpenedLine{.failure = why};
  OpenedLine opened;
  opened.line =
      std::make_unique<LineBackend>(fd, fd, LineKind::kSocket, choice.telnet, choice.utf8);
  return opened;
}

}  // namespace platform::host
