/*
 * Turns trace settings into a category mask and raw bytes into printable text, keeping no state
 * between calls. The parser splits its list at commas and sets one bit per position in the
 * category table. A word it rejects is quoted through the excerpt function, so control bytes in a
 * setting show up escaped in the message.
 */
#include <algorithm>
#include <cctype>

#include "base/control_chars.h"
#include "base/trace.h"
#include "platform/host/trace_sink.h"

namespace platform::host {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string_view trimmed(std::string_view word) {
  while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
  return word;
}

// Only a is lowered, so b has to be lower case already.
bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

std::string knownNames() {
  std::string names;
  for (const std::string_view name : base::trace::kCategoryNames) {
    names += name;
    names += ", ";
  }
  return names + "all";
}

}  // namespace

std::optional<unsigned> parseTraceCategories(std::string_view value, std::string* problem) {
  unsigned mask = 0;
  while (true) {
    const std::size_t comma = value.find(',');
    const std::string_view word = trimmed(value.substr(0, comma));
    if (!word.empty()) {
      unsigned bits = 0;
      // Every low bit: three categories would give (1 << 3) - 1 = 7. A nonzero result also keeps
      // the loop below from running.
      if (sameWord(word, "all")) bits = (1u << base::trace::kCategoryCount) - 1;
      for (std::size_t i = 0; i < base::trace::kCategoryCount && bits == 0; ++i) {
        if (sameWord(word, base::trace::kCategoryNames[i])) bits = 1u << i;
      }
      if (bits == 0) {
        if (problem != nullptr) {
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
          *problem = "\"" + traceExcerpt({bytes, word.size()}, 20) +
                     "\" is not a trace category (they are " + knownNames() + ")";
        }
        // One unknown word rejects the whole value, even after good ones.
        return std::nullopt;
      }
      mask |= bits;
    }
    if (comma == std::string_view::npos) return mask;
    value.remove_prefix(comma + 1);
  }
}

std::string traceExcerpt(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
  std::string text;
  const std::size_t shown = std::min(bytes.size(), maxBytes);
  // The worst case is four characters for each byte, plus the three dots.
  text.reserve(shown * 4 + 3);
  for (const std::uint8_t byte : bytes.first(shown)) {
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
    } else if (base::isPrintableAscii(byte)) {
      text += static_cast<char>(byte);
    } else {
      text += "\\x";
      // High digit first: 0x1b gives digits 1 and 11, so \x1b.
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 0x0F];
    }
  }
  if (shown < bytes.size()) text += "...";
  return text;
}

}  // namespace platform::host
