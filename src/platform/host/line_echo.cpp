/*
 * Builds one log entry from one console line, byte by byte, with no state kept between calls.
 */
#include "platform/host/line_echo.h"

#include <cstdint>

#include "platform/console/cp437.h"

namespace platform::host {
namespace {

constexpr std::string_view kBullet = "\xfe ";
constexpr std::uint8_t kDel = 0x7F;

}  // namespace

std::string lineForLog(std::string_view cp437Line) {
  if (cp437Line.starts_with(kBullet)) cp437Line.remove_prefix(kBullet.size());
  std::string out = "korvali: ";
  for (const char c : cp437Line) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Line feeds inside the text go too, so the one added last ends the entry.
    if (byte < 0x20 || byte == kDel) continue;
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
