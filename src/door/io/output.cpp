#include "door/io/output.h"

#include <string>

#include "base/control_chars.h"
#include "base/counted_string.h"
#include "door/io/caller_port.h"
#include "door/io/colour_codes.h"
#include "door/screen/ansi_interpreter.h"
#include "door/session/door_session.h"
#include "platform/bios/idle.h"
#include "serial/port.h"

namespace door::io {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
using base::kBel;

enum class LineEnd : bool { kNone, kCrLf };

void write(std::string_view text, LineEnd lineEnd) {
  const session::DoorSession& s = session::session();
  const session::BbsConfig::Colour themes[] = {s.config.themeColour1(), s.config.themeColour2(),
                                            s.config.themeColour3(), s.config.themeColour4()};
  const ColourContext context{
      s.ansiEnabled, {themes[0].view(), themes[1].view(), themes[2].view(), themes[3].view()}};

  base::Text out{text};
  translateColourCodes(out, context);
  if (lineEnd == LineEnd::kCrLf) out += kLineEnd;
  if (out.empty()) return;

  if (!s.localMode) {
    for (char c : out) sendCallerByte(static_cast<std::uint8_t>(c));
  }
  if (s.quietMode) {
    base::Text quiet;
    for (char c : out) {
      if (c != kBel) quiet += c;
    }
    out = quiet;
  }
  screen::ansiPutString(out.view());
}

}  // namespace

void doorWrite(std::string_view text) {
  write(text, LineEnd::kNone);
}

void doorWriteLine(std::string_view text) {
  write(text, LineEnd::kCrLf);
}

void doorNewLine() {
  // CR LF holds no colour code and no bell: straight out, since a display
  // ends every one of its lines here.
  if (!session::session().localMode) {
    for (char c : kLineEnd) sendCallerByte(static_cast<std::uint8_t>(c));
  }
  screen::ansiPutString(kLineEnd);
}

void sendCallerByte(std::uint8_t byte) {
  if (callerPort == nullptr) return;
  if (!serial::portCanSend(callerPort)) {
    // The wait yields to the host and ends the program when the line
    // stops taking output for good.
    waitCallerPortRoom();
    if (callerPort == nullptr) return;
  }
  serial::portPutByte(callerPort, byte);
}

void yieldTimeSlice() {
  platform::bios::idleWait(platform::bios::kTimeSliceMs);
}

// Cursor home too: xterm-style terminals keep the cursor where it was on a
// clear, so what follows would start mid-screen.
void clearScreen() {
  doorWrite("\x1b[2J\x1b[H");
}

void saveCursor() {
  doorWrite("\x1b[s");
}

void restoreCursor() {
  doorWrite("\x1b[u");
}

void goToXY(std::uint8_t column, std::uint8_t row) {
  doorWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

}  // namespace door::io
