#include "door/io/caller_terminal.h"

#include <string>

#include "door/io/caller_line.h"
#include "door/session/door_session.h"
#include "platform/console/text_console.h"

namespace door::io {

namespace {

// Fewer rows than this leave no page for the More prompt to count.
constexpr int kFewestRows = 5;
constexpr int kMostRows = 255;

}  // namespace

void meetCallersTerminal(std::uint8_t portIndex) {
  const auto found = callerLine().probeTerminal(portIndex);
  if (!found) return;
  session::DoorSession& s = session::session();
  platform::console::putLine("COM" + std::to_string(portIndex + 1) +
                             " caller's terminal: " + found->description);
  // DOOR32.SYS has no screen length (its reader puts 25 in).
  const bool dropGaveNone =
      s.drop.screenLines() == 0 || s.dropFormat == session::DropFormat::kDoor32Sys;
  if (dropGaveNone && found->rows >= kFewestRows && found->rows <= kMostRows) {
    s.drop.setScreenLines(static_cast<std::uint16_t>(found->rows));
  }
}

}  // namespace door::io
