// The caller on the program's stdin and stdout.

#include <unistd.h>

#include "platform/host/line_open.h"

namespace platform::host {

OpenedLine openStdioLine(const LineChoice& choice) {
  OpenedLine opened;
  opened.stdio = true;
  opened.line = std::make_unique<LineBackend>(STDIN_FILENO, STDOUT_FILENO, LineKind::kStdio,
                                              Telnet::kOff, choice.utf8);
  return opened;
}

}  // namespace platform::host
