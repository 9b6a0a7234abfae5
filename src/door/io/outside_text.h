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

#include "base/control_chars.h"

namespace door::io {

inline constexpr char kControlPlaceholder = '?';

// The text with each control byte replaced, one placeholder per byte, so
// lengths and columns stay as they were.
std::string harmlessText(std::string_view text);

}  // namespace door::io
