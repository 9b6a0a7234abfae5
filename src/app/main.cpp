// korvali: the one-liner wall door. Brings up the layers in their order,
// starts the door runtime and runs the wall once; every end of the program
// goes through the exit chain.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/board_directory.h"
#include "app/console_descriptors.h"
#include "app/dos_environment.h"
#include "app/host_caller_line.h"
#include "app/host_machine.h"
#include "app/long_options.h"
#include "app/usage.h"
#include "door/core/drop_line.h"
#include "door/core/line_connector.h"
#include "door/core/send_file_command.h"
#include "door/core/start_door.h"
#include "door/io/caller_port.h"
#include "door/screen/ansi_interpreter.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"
#include "platform/host/console_server.h"
#include "platform/host/line_setup.h"
#include "platform/host/local_console.h"
#include "platform/host/poll.h"
#include "platform/host/settings.h"
#include "platform/host/trace_sink.h"
#include "serial/port.h"
#include "serial/uart_driver.h"
#include "wall/wall_main.h"
#include "zmodem/file_source.h"
#include "zmodem/send_file.h"

int main(int argc, char** argv) {
  platform::dos::setArguments(argc, argv);
  const std::vector<std::string>& words = platform::dos::arguments();
  platform::host::setLongOptions(words);
  if (const auto name = app::unknownLongOption(platform::host::longOptionNames(words))) {
    std::fprintf(stderr, "korvali: unknown option --%s. Try 'korvali --help'.\n", name->c_str());
    return app::kExitUsage;
  }
  if (platform::host::hasLongOption("help")) {
    std::fwrite(app::kUsage.data(), 1, app::kUsage.size(), stdout);
    return 0;
  }
  if (platform::host::hasLongOption("version")) {
    std::printf("korvali %s\n", KORVALI_VERSION);
    return 0;
  }
  // The DOS side reads its settings from its environment.
  app::fillDosEnvironment();
  // Checked before the console starts, so that the message stays on the
  // sysop's terminal.
  for (const auto& problem :
       {platform::host::lineSettingProblem(), platform::host::consoleSettingProblem(),
        door::io::sendTimeoutProblem(), door::core::dropLineProblem(),
        app::boardDirectoryProblem()}) {
    if (!problem) continue;
    std::fprintf(stderr, "korvali: %s\n", problem->c_str());
    return app::kExitUsage;
  }
  // Before the console and the lines start, so that the trace sees them.
  if (const auto problem = platform::host::startTrace(app::logDescriptor())) {
    std::fprintf(stderr, "korvali: %s\n", problem->c_str());
    return app::kExitUsage;
  }
  platform::host::installSignalHandling([](std::string_view signalName) {
    // The console's sysop saw the call end; a board's log would not learn
    // why the door gave 99.
    platform::console::echoLine("Ended by " + std::string(signalName) + " (exit code " +
                                std::to_string(platform::host::kSignalExitCode) + ")");
    platform::dos::exitProgram(platform::host::kSignalExitCode);
  });
  // First in the exit chain, so it runs last: the door's final words are
  // still shown.
  platform::host::startLocalConsole(app::consoleDescriptors());
  platform::dos::installExitHandler(platform::host::stopLocalConsole);
  // The console socket goes just before the local console, after the
  // door's last words, and tells the attached sysop the exit code.
  platform::host::startConsoleServer();
  platform::dos::installExitHandler(
      [] { platform::host::stopConsoleServer(platform::dos::exitCode()); });

  // The machine: its COM ports' UARTs on their host lines, which leave the
  // exit chain after every port is closed. Then the serial layer: shared
  // utilities, the port layer with closeAllPorts in the exit chain, the
  // UART driver's table and interrupt entries.
  app::assembleMachine();
  serial::initPortLayer();
  serial::installUartDriver();

  // The Zmodem sender: its day number of 1 January 1970, and the command
  // behind the sysop's send-file prompt.
  zmodem::initTransferCalendar();
  door::core::installSendFileCommand(zmodem::sendFileCommand);
  door::screen::ansiReset();
  door::core::installLineConnector(app::connectLateLine);
  app::installHostCallerLine();
  door::core::startDoor();
  wall::wallMain();
}
