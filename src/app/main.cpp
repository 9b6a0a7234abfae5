// korvali: the one-liner wall door. Brings up the layers in their order,
// starts the door runtime and runs the wall once; every end of the program
// goes through the exit chain.

#include <cstdio>

#include "app/console_descriptors.h"
#include "app/usage.h"
#include "door/core/start_door.h"
#include "door/screen/ansi_interpreter.h"
#include "platform/bios/idle.h"
#include "platform/dos/process.h"
#include "platform/host/local_console.h"
#include "platform/host/poll.h"
#include "platform/host/settings.h"
#include "serial/port.h"
#include "serial/uart_driver.h"
#include "wall/wall_main.h"

int main(int argc, char** argv) {
  platform::dos::setArguments(argc, argv);
  platform::host::setLongOptions(platform::dos::arguments());
  if (platform::host::hasLongOption("help")) {
    std::fwrite(app::kUsage.data(), 1, app::kUsage.size(), stdout);
    return 0;
  }
  platform::host::installSignalHandling(
      [] { platform::dos::exitProgram(platform::host::kSignalExitCode); });
  platform::bios::installIdleService(platform::host::pollOnce);
  // First in the exit chain, so it runs last: the door's final words are
  // still shown.
  platform::host::startLocalConsole(app::consoleDescriptors());
  platform::dos::installExitHandler(platform::host::stopLocalConsole);

  // The serial layer: shared utilities and the COM ports' host lines, the
  // port layer with closeAllPorts in the exit chain, then the UART
  // driver's table and interrupt entries.
  serial::initPortLayer();
  serial::installUartDriver();

  // The Zmodem sender's day number of 1 January 1970 is computed here once
  // the sender exists.
  door::screen::ansiReset();
  door::core::startDoor();
  wall::wallMain();
}
