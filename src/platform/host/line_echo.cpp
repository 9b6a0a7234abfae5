/*
 * Builds the log line byte by byte, dropping control characters, copying ASCII and converting the
 * rest from CP437.
 */
#include "platform/host/line_echo.h"

#include <cstdint>

#include "base/control_chars.h"
#include "platform/console/cp437.h"

namespace platform::host {
namespace {

constexpr std::string_view kBullet = "\xfe ";

}  // namespace

std::string lineForLog(std::string_view cp437Line) {
  if (cp437Line.starts_with(kBullet)) cp437Line.remove_prefix(kBullet.size());
  std::string out = "korvali: ";
  for (const char c : cp437Line) {
    // Where char is signed, 0xFE would be negative and pass for ASCII below without this cast.
    const auto byte = static_cast<std::uint8_t>(c);
    if (base::isTerminalControl(byte)) continue;
    if (byte < 0x80) {
      out += c;
    } else {
      console::appendCp437AsUtf8(out, byte);
    }
  }
  out += '\n';
  return out;
}

}  // namespace platform::host
