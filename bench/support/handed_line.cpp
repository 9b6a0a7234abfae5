/*
 * Opens the two ends of a caller's line and returns either kind in the same Line, so that a
 * benchmark can treat them alike; closing both ends is left to the benchmark.
 */
#include "support/handed_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace bench_support {

Line openLine(LineKind kind) {
  Line l;
  if (kind == LineKind::kSocket) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    l.caller = pair[0];
    l.handed = pair[1];
    return l;
  }
  l.caller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (l.caller < 0 || ::grantpt(l.caller) != 0 || ::unlockpt(l.caller) != 0) std::abort();
  // Close-on-exec keeps this descriptor out of the door; a dup2 copy under another number doesn't
  // carry the flag.
  l.handed = ::open(::ptsname(l.caller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (l.handed < 0) std::abort();
  termios t{};
  ::tcgetattr(l.handed, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(l.handed, TCSANOW, &t);
  return l;
}

const char* name(LineKind kind) {
  return kind == LineKind::kPty ? "pty" : "socket";
}

}  // namespace bench_support
