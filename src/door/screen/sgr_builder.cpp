#include "door/screen/sgr_builder.h"

namespace door::screen {

namespace {
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kIntensityBit = 0x08;
constexpr std::uint8_t kColourMask = 0x07;
}  // namespace

std::uint8_t pcColourFromAnsi(std::uint8_t ansiDigit) {
  return static_cast<std::uint8_t>(kAnsiColourOrder[ansiDigit & kColourMask] - '0');
}

base::Text buildSgr(std::uint8_t attribute) {
  base::Text out("\x1b[");
  out += (attribute & kBlinkBit) != 0 ? "5;" : "0;";
  // Background bits 4..6 take no part: only the foreground nibble decides
  // intensity and colour, so an attribute with a background still gives
  // its own foreground.
  if ((attribute & kIntensityBit) != 0) out += "1;";
  out += '3';
  out += kAnsiColourOrder[attribute & kColourMask];
  return out;
}

base::Text buildSgrBackground(std::uint8_t colour, bool continuing) {
  base::Text out(continuing ? ";4" : "\x1b[4");
  out += kAnsiColourOrder[colour & kColourMask];
  return out;
}

}  // namespace door::screen
