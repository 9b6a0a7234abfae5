/*
 * Replaces control bytes in a copy, leaving the text passed in untouched.
 */
#include "door/io/outside_text.h"

namespace door::io {

std::string harmlessText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (isControlByte(c)) c = kControlPlaceholder;
  }
  return shown;
}

}  // namespace door::io
