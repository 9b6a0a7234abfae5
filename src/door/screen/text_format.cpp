/*
 * Builds text fields of a wanted width from numbers and strings. The number formatters make their
 * digits first and share one right-aligning step, which adds spaces on the left but never
 * shortens, so a number wider than its field is not cut to fit. The string functions do cut, and
 * give exactly the clamped width.
 */
#include "door/screen/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace door::screen {

namespace {

constexpr int kMaxWidth = 255;
constexpr int kMaxDecimals = 20;

std::size_t clampWidth(int width) {
  return static_cast<std::size_t>(std::clamp(width, 0, kMaxWidth));
}

base::Text rightAligned(std::string_view digits, int width) {
  base::Text out;
  const std::size_t w = clampWidth(width);
  for (std::size_t i = digits.size(); i < w; ++i) out += ' ';
  out += digits;
  return out;
}

}  // namespace

base::Text intToText(std::int32_t value, int width) {
  char digits[16];
  const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
  (void)ec;  // 16 characters hold every 32-bit value
  return rightAligned(std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
}

base::Text realToText(double value, int width, int decimals) {
  if (std::isnan(value)) return rightAligned("NAN", width);
  if (std::isinf(value)) return rightAligned(value < 0 ? "-INF" : "INF", width);
  const int d = std::clamp(decimals, 0, kMaxDecimals);
  // This first call only measures, as a large double can need more than 300 characters. The buffer
  // gets one more for the terminating zero, which pop_back takes off again.
  const int needed = std::snprintf(nullptr, 0, "%.*f", d, value);
  if (needed <= 0) return rightAligned("", width);
  std::string digits(static_cast<std::size_t>(needed) + 1, '\0');
  std::snprintf(digits.data(), digits.size(), "%.*f", d, value);
  digits.pop_back();
  return rightAligned(digits, width);
}

base::Text padText(std::string_view text, int width, char fill) {
  const std::size_t w = clampWidth(width);
  base::Text out(text.substr(0, w));
  while (out.size() < w) out += fill;
  return out;
}

base::Text centreText(std::string_view text, int width, char fill) {
  const std::size_t w = clampWidth(width);
  // The start is rounded down: 9 characters in width 4 lose 2 in front and 3 behind.
  if (text.size() > w) return base::Text(text.substr((text.size() - w) / 2, w));
  base::Text out;
  // An odd gap puts the extra fill character on the right: 3 characters in width 8 get 2 before
  // and 3 after.
  const std::size_t before = (w - text.size()) / 2;
  for (std::size_t i = 0; i < before; ++i) out += fill;
  out += text;
  while (out.size() < w) out += fill;
  return out;
}

}  // namespace door::screen
