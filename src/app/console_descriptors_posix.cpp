#include "app/console_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/line_setup.h"

namespace app {
namespace {

// Whether the descriptor is this process's controlling terminal.
bool isControllingTerminal(int fd) {
  return isatty(fd) != 0 && tcgetsid(fd) == getsid(0);
}

bool sameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The null device: a transcript written there is thrown away unread.
bool isNullDevice(int fd) {
  struct stat info {};
  struct stat null {};
  return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && ::stat("/dev/null", &null) == 0 &&
         info.st_rdev == null.st_rdev;
}

}  // namespace

// A daemon that hands the caller over as stdin, stdout and stderr alike,
// or a caller's terminal, must not get the sysop's lines.
int logDescriptor() {
  if (isatty(STDERR_FILENO) != 0) return -1;
  if (sameFile(STDERR_FILENO, STDIN_FILENO) || sameFile(STDERR_FILENO, STDOUT_FILENO)) return -1;
  return STDERR_FILENO;
}

platform::host::LocalConsoleOptions consoleDescriptors() {
  if (!platform::host::callerOnStdio()) {
    // No transcript is made for nobody to read; the sysop's lines go to
    // stderr instead, where a board keeps its log.
    platform::host::LocalConsoleOptions options;
    if (isNullDevice(STDOUT_FILENO)) {
      options.outputFd = -1;
      options.logFd = logDescriptor();
    }
    return options;
  }
  // The caller owns stdin/stdout; the sysop has the terminal, if any (a
  // door started by a daemon has none and runs without a local console).
  // A caller who came in through a getty or a telnet daemon has the
  // controlling terminal as stdin/stdout: that is the caller's line, not a
  // sysop's screen.
  const platform::host::LocalConsoleOptions nowhere{
      .inputFd = -1, .outputFd = -1, .logFd = logDescriptor()};
  if (isControllingTerminal(STDIN_FILENO) || isControllingTerminal(STDOUT_FILENO)) return nowhere;
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return nowhere;
  return {.inputFd = tty, .outputFd = tty};
}

}  // namespace app
