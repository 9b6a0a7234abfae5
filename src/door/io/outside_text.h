#pragma once
// Text that came from outside the door (names from the drop file and from
// the records, liners read back from a data file) as it may be shown to a
// caller and on the local console: every C0 control byte and DEL becomes a
// visible placeholder, so a stored name can neither clear a later caller's
// screen, move the cursor nor ring the bell. Colour codes are printable and
// keep working; display files are the sysop's and are not passed through
// here; files on disk keep their bytes.

#include <string>
#include <string_view>

namespace door::io {

inline constexpr char kControlPlaceholder = '?';

// True for the bytes that are replaced: 0x00..0x1F and 0x7F.
constexpr bool isControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The text with each control byte replaced, one placeholder per byte, so
// lengths and columns stay as they were.
std::string harmlessText(std::string_view text);

}  // namespace door::io
