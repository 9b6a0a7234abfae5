#include "door/core/startup_report.h"

#include "door/core/door_session.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"

namespace door::core {

void showHelpScreen() {
  for (const std::string& line : helpScreenLines(session().toolkitVersion))
    platform::console::putLine(line);
  platform::dos::exitProgram(0);
}

void reportStartupError(std::string_view parameter, StartupError error) {
  for (const std::string& line : startupErrorLines(error, parameter))
    platform::console::putLine(line);
  platform::dos::exitProgram(static_cast<std::uint8_t>(error));
}

}  // namespace door::core
