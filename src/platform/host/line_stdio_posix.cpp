// The caller on the program's stdin and stdout.

#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/line_open.h"

namespace platform::host {
namespace {

bool sameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

}  // namespace

OpenedLine openStdioLine(const LineChoice& choice) {
  OpenedLine opened;
  opened.stdio = true;
  // A caller on a terminal (an SSH session's pty, a getty's line) gets it
  // raw for the call: the kernel would otherwise echo keys, hold them
  // until Enter, turn Enter into LF and Ctrl-C into a signal, and add CRs
  // to the door's bytes (a file transfer's too).
  if (isatty(STDIN_FILENO) != 0) makeLineRaw(STDIN_FILENO, opened);
  if (isatty(STDOUT_FILENO) != 0 && !sameTerminal(STDIN_FILENO, STDOUT_FILENO)) {
    makeLineRaw(STDOUT_FILENO, opened);
  }
  opened.line = std::make_unique<LineBackend>(STDIN_FILENO, STDOUT_FILENO, LineKind::kStdio,
                                              Telnet::kOff, choice.utf8);
  return opened;
}

}  // namespace platform::host
