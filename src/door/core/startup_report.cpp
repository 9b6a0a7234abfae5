#include "door/core/startup_report.h"

#include <string>

#include "door/session/door_session.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"

namespace door::core {

void showHelpScreen() {
  for (const std::string& line : helpScreenLines(session::session().toolkitVersion))
    platform::console::putLine(line);
  platform::dos::exitProgram(0);
}

void reportStartupError(std::string_view parameter, StartupError error) {
  for (const std::string& line : startupErrorLines(error, parameter))
    platform::console::putLine(line);
  // The enumerator's value is the exit code, so renumbering StartupError changes what the calling
  // program sees.
  platform::dos::exitProgram(static_cast<std::uint8_t>(error));
}

void reportDropFileError(std::string_view message, std::uint8_t exitCode) {
  // Shown where the console shows (its rows are printed again at the end),
  // or on stderr when it shows nowhere: once either way.
  platform::console::putLine("\xfe " + std::string(message));
  platform::dos::exitProgram(exitCode);
}

}  // namespace door::core
