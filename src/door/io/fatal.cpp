#include "door/io/fatal.h"

#include <string>

#include "door/io/output.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"

namespace door::io {
namespace {

// Straight onto the console: no colour codes, nothing to the caller.
void consoleLine(std::string_view label, std::uint8_t code) {
  platform::console::putLine(std::string(label) + std::to_string(code));
}

}  // namespace

void fatalLocal(std::uint8_t code, std::string_view message) {
  platform::console::putString("\r\n");
  platform::console::putLine(std::string(message) + "\x07");
  consoleLine("Error code: ", code);
  platform::dos::exitProgram(code);
}

void fatalToCaller(std::uint8_t code, std::string_view message) {
  doorWriteLine("\r\n" + std::string(message) + "\x07");
  consoleLine("Exit code: ", code);
  platform::dos::exitProgram(code);
}

}  // namespace door::io
