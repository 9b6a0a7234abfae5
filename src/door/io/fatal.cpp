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

bool rowHasText(int absoluteRow) {
  for (const auto& cell : platform::console::readRow(absoluteRow)) {
    if (cell.character != ' ' && cell.character != 0) return true;
  }
  return false;
}

// The cursor may wait inside a frame (the wall's question): the report
// goes under the lowest row with text in the window, so it covers none of
// what the sysop was looking at.
void moveBelowTheText() {
  const auto window = platform::console::window();
  const int cursorRow = window.top - 1 + platform::console::whereY();
  for (int row = window.bottom; row > cursorRow; --row) {
    if (!rowHasText(row)) continue;
    platform::console::gotoXY(1, row - window.top + 1);
    return;
  }
}

}  // namespace

void fatalLocal(std::uint8_t code, std::string_view message) {
  moveBelowTheText();
  platform::console::putString("\r\n");
  platform::console::putLine(std::string(message) + "\x07");
  consoleLine("Error code: ", code);
  platform::dos::exitProgram(code);
}

void fatalToCaller(std::uint8_t code, std::string_view message) {
  doorWriteLine("\r\n" + std::string(message) + "\x07");
  // A log without the console still learns why the call ended.
  platform::console::echoLine(message);
  consoleLine("Exit code: ", code);
  platform::dos::exitProgram(code);
}

}  // namespace door::io
