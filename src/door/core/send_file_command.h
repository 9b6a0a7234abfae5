#pragma once
// The send-file prompt hands the typed name to the file-transfer command.
// The transfer layer sits above the door core, so it installs itself here at
// start-up; until then the command does nothing.

#include <string_view>

namespace door::core {

using SendFileCommand = void (*)(std::string_view name);

void installSendFileCommand(SendFileCommand command);

// Runs the installed command with the name; does nothing when none is.
void runSendFileCommand(std::string_view name);

}  // namespace door::core
