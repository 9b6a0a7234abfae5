#include "app/console_descriptors.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/line_setup.h"

namespace app {
namespace {

// Whether the descriptor is this process's controlling terminal.
bool isControllingTerminal(int fd) {
  return isatty(fd) != 0 && tcgetsid(fd) == getsid(0);
}

}  // namespace

platform::host::LocalConsoleOptions consoleDescriptors() {
  if (!platform::host::callerOnStdio()) return {};
  // The caller owns stdin/stdout; the sysop has the terminal, if any (a
  // door started by a daemon has none and runs without a local console).
  // A caller who came in through a getty or a telnet daemon has the
  // controlling terminal as stdin/stdout: that is the caller's line, not a
  // sysop's screen.
  constexpr platform::host::LocalConsoleOptions kNowhere{.inputFd = -1, .outputFd = -1};
  if (isControllingTerminal(STDIN_FILENO) || isControllingTerminal(STDOUT_FILENO)) return kNowhere;
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return kNowhere;
  return {.inputFd = tty, .outputFd = tty};
}

}  // namespace app
