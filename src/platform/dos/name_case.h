#pragma once
// Case folding of DOS names: ASCII letters only, as the host's names are
// UTF-8 or CP437 bytes that DOS would not fold consistently anyway.

#include <string_view>

namespace platform::dos {

constexpr char foldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  }
  return true;
}

}  // namespace platform::dos
