#pragma once
// Text formatting for fixed-width fields. Widths are clamped to 0..255,
// the most a counted text holds.

#include <cstdint>
#include <string_view>

#include "base/counted_string.h"

namespace door::screen {

// Decimal, right-aligned in at least width characters.
base::Text intToText(std::int32_t value, int width);

// Fixed-point decimal with the given number of decimals (clamped to
// 0..20), right-aligned in at least width characters. Not-a-number and
// infinities come out as "NAN", "INF" and "-INF".
base::Text realToText(double value, int width, int decimals);

// The first width characters of text, filled up to exactly width.
base::Text padText(std::string_view text, int width, char fill);

// text centred in a field of width fill characters; a longer text gives
// its middle width characters.
base::Text centreText(std::string_view text, int width, char fill);

}  // namespace door::screen
