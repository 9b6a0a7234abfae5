#pragma once
// ANSI colour sequences for PC text attributes (low nibble foreground with
// bit 3 intensity, high nibble background with bit 7 blink).

#include <cstdint>

#include "base/counted_string.h"

namespace door::screen {

// PC colour 0..7 to the ANSI colour digit, and back (the map is its own
// inverse).
inline constexpr char kAnsiColourOrder[] = "04261537";
std::uint8_t pcColourFromAnsi(std::uint8_t ansiDigit);

// "\x1b[" with blink, intensity and foreground for the attribute, without
// the final "m" (callers append it or continue the sequence). The
// background nibble is not part of it.
base::Text buildSgr(std::uint8_t attribute);

// The background colour 0..7 (higher bits are ignored): ";4n" when it
// continues a sequence, otherwise "\x1b[4n"; no final "m".
base::Text buildSgrBackground(std::uint8_t colour, bool continuing);

}  // namespace door::screen
