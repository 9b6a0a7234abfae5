#include <fcntl.h>

#include "app/console_descriptors.h"
#include "platform/host/line_setup.h"

namespace app {

platform::host::LocalConsoleOptions consoleDescriptors() {
  if (!platform::host::callerOnStdio()) return {};
  // The caller owns stdin/stdout; the sysop has the terminal, if any (a
  // door started by a daemon has none and runs without a local console).
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return {.inputFd = tty, .outputFd = tty};
}

}  // namespace app
