/*
 * Turns an FTN address from text into numbers and back. parseFtnAddress eats the view from the
 * front: part and take each remove what they matched, so they must be called in the order of the
 * text, and anything left over at the end fails the parse. formatFtnAddress drops a zero point, so
 * 21:1/100.0 comes back as 21:1/100.
 */
#include "ibol/ftn_address.h"

#include <charconv>

namespace ibol {
namespace {

// A decimal number up to the next character of stops (or the end), consumed.
std::optional<std::uint16_t> part(std::string_view& text, std::uint16_t low) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // Five digits give at most 99999, which fits unsigned, so the result of from_chars needs no
  // check. Leading zeros count as digits: 000001 is refused.
  if (digits == 0 || digits > 5) return std::nullopt;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + digits, value);
  if (value < low || value > 32767) return std::nullopt;
  text.remove_prefix(digits);
  return static_cast<std::uint16_t>(value);
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<FtnAddress> parseFtnAddress(std::string_view text) {
  FtnAddress a;
  const auto zone = part(text, 1);
  if (!zone || !take(text, ':')) return std::nullopt;
  const auto net = part(text, 0);
  if (!net || !take(text, '/')) return std::nullopt;
  const auto node = part(text, 0);
  if (!node) return std::nullopt;
  a.zone = *zone;
  a.net = *net;
  a.node = *node;
  if (take(text, '.')) {
    const auto point = part(text, 0);
    if (!point) return std::nullopt;
    a.point = *point;
  }
  if (take(text, '@')) {
    // A bare '@' is refused. The domain's characters are checked, but none of it is kept in the
    // address.
    if (text.empty()) return std::nullopt;
    for (char c : text) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
      if (!ok) return std::nullopt;
    }
    text = {};
  }
  if (!text.empty()) return std::nullopt;
  return a;
}

std::string formatFtnAddress(const FtnAddress& a) {
  std::string out =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) out += "." + std::to_string(a.point);
  return out;
}

}  // namespace ibol
