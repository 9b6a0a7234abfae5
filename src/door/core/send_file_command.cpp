/*
 * Holds a single command pointer, null at first; a later install replaces it, and null disables it
 * again.
 */
#include "door/core/send_file_command.h"

namespace door::core {

namespace {
SendFileCommand installedCommand = nullptr;
}

void installSendFileCommand(SendFileCommand command) {
  installedCommand = command;
}

void runSendFileCommand(std::string_view name) {
  if (installedCommand != nullptr) {
    installedCommand(name);
  }
}

}  // namespace door::core
