// A socket or terminal the board hands over on a descriptor.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/line_open.h"

namespace platform::host {

OpenedLine openFdLine(const LineChoice& choice) {
  struct stat st {};
  if (fstat(choice.fd, &st) != 0) {
    return OpenedLine{.failure = "no such descriptor"};
  }
  fcntl(choice.fd, F_SETFD, FD_CLOEXEC);
  OpenedLine opened;
  LineKind kind = LineKind::kDescriptor;
  if (S_ISSOCK(st.st_mode)) {
    kind = LineKind::kSocket;
  } else if (isatty(choice.fd)) {
    kind = LineKind::kTty;
    makeRaw(choice.fd);
    opened.reset = resetFromTty(choice.fd);
  }
  // The board keeps its copy; ours is shut down only on a hang-up.
  opened.line = std::make_unique<LineBackend>(
      choice.fd, choice.fd, kind, kind == LineKind::kSocket ? choice.telnet : Telnet::kOff,
      choice.utf8);
  return opened;
}

}  // namespace platform::host
