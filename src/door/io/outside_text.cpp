#include "door/io/outside_text.h"

namespace door::io {

std::string harmlessText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (base::isTerminalControl(static_cast<std::uint8_t>(c))) c = kControlPlaceholder;
  }
  return shown;
}

}  // namespace door::io
