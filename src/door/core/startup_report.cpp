#include "door/core/startup_report.h"

#include "door/core/door_session.h"
#include "door/core/local_lines.h"
#include "platform/dos/process.h"

namespace door::core {

void showHelpScreen() {
  for (const std::string& line : helpScreenLines(session().toolkitVersion)) writeLocalLine(line);
  platform::dos::exitProgram(0);
}

void reportStartupError(std::string_view parameter, StartupError error) {
  for (const std::string& line : startupErrorLines(error, parameter)) writeLocalLine(line);
  platform::dos::exitProgram(static_cast<std::uint8_t>(error));
}

}  // namespace door::core
