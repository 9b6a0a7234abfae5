#include "door/io/caller_wait.h"

#include <optional>
#include <string>

#include "base/control_chars.h"
#include "door/io/caller_line.h"
#include "door/io/exit_codes.h"
#include "door/io/fatal.h"
#include "door/io/outside_text.h"
#include "door/session/door_session.h"
#include "platform/bios/idle.h"
#include "platform/bios/keyboard.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"

namespace door::io {
namespace {

using base::kCtrlC;
using base::kEsc;
constexpr std::string_view kNoCaller = "No caller...";
constexpr int kCallerLookMs = 500;

// True from the first look at the line until the caller is there: an end
// of the program meanwhile still owes the board its drop file.
bool waiting = false;
DropFileSaver dropFileSaver = nullptr;

void saveDropFileIfWaiting() {
  if (!waiting) return;
  waiting = false;
  if (session::session().dropLoaded && dropFileSaver != nullptr) dropFileSaver();
}

void showWaitScreen(std::uint8_t portIndex, const std::string& awaited) {
  const session::DoorSession& s = session::session();
  const auto name = s.drop.userName();
  platform::console::clearWindow();
  platform::console::putLine("Waiting for a caller on COM" + std::to_string(portIndex + 1) + ", " +
                             awaited);
  platform::console::putLine(std::string("Node ") + s.nodeDigit + ", caller " +
                             harmlessText(name.view()));
  platform::console::putLine("Esc or Ctrl-C ends the wait (no caller, exit code 99).");
}

bool giveUpKey(std::uint16_t key) {
  // The low byte of a BIOS key word is the character, the high byte the scan code.
  const auto character = static_cast<std::uint8_t>(key & 0xFF);
  return character == kEsc || character == kCtrlC;
}

}  // namespace

void installDropFileSaver(DropFileSaver saver) {
  dropFileSaver = saver;
}

void waitForCaller(std::uint8_t portIndex) {
  std::optional<std::string> awaited = callerLine().awaitedCaller(portIndex);
  if (!awaited) return;
  platform::dos::installExitHandler(saveDropFileIfWaiting);
  waiting = true;
  showWaitScreen(portIndex, *awaited);
  for (;;) {
    while (platform::bios::keyWaiting()) {
      if (giveUpKey(platform::bios::readKey())) fatalLocal(kExitCarrierLost, kNoCaller);
    }
    // The look at the keyboard was a round of the host poll too, in which
    // the caller may have come.
    if (!callerLine().awaitedCaller(portIndex)) break;
    // A caller coming, a key or a signal ends the wait at once.
    platform::bios::idleWait(kCallerLookMs);
  }
  waiting = false;
  platform::console::clearWindow();
}

}  // namespace door::io
