/*
 * Runs a typed conversation by echoing keys from either side through the door's output until the
 * session's exit flag is set. chatActive stays up from start to end, so the key handler can refuse
 * to start a second chat inside this one. The exit flag is cleared on leaving, or the next chat
 * would end before its first key.
 */
#include "door/core/sysop_chat.h"

#include <string>

#include "base/control_chars.h"
#include "door/io/file_display.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "door/session/door_session.h"

namespace door::core {
namespace {

using base::kBs;
using base::kCr;
using base::kEsc;
constexpr std::uint8_t kFirstPrintable = 32;

void showScreen(std::string_view name) {
  io::showFile(session::session().config.screensDir().str() + std::string(name), io::Paging::kOff);
}

}  // namespace

void sysopChat() {
  session::DoorSession& s = session::session();
  s.chatActive = true;
  io::clearScreen();
  showScreen("chatstar");
  io::doorNewLine();

  bool previousRemote = io::lastKeyRemote;
  while (!s.chatExitRequested) {
    const std::uint8_t key = io::readKey();
    const bool remote = io::lastKeyRemote;
    // A sysop key the keyboard has no character for is not typing.
    if (!remote && io::lastKeyExtended) continue;
    // Sent only when the typing changes sides.
    if (s.ansiEnabled && remote != previousRemote) {
      io::doorWrite(remote ? s.config.chatUserColour() : s.config.chatSysopColour());
    }
    previousRemote = remote;
    if (key == kCr) {
      io::doorNewLine();
    } else if (key == kEsc) {
      // The caller's Esc is dropped without an echo.
      if (!remote) s.chatExitRequested = true;
    } else if (key == kBs) {
      // Step back, blank the character, step back again.
      io::doorWrite("\x08 \x08");
    } else if (key >= kFirstPrintable) {
      const char c = static_cast<char>(key);
      io::doorWrite(std::string_view(&c, 1));
    }
  }

  s.chatExitRequested = false;
  io::doorNewLine();
  io::clearScreen();
  showScreen("chatend");
  io::doorNewLine();
  s.chatActive = false;
}

}  // namespace door::core
