#pragma once
// Line input with echo for the caller and the sysop alike.

#include <cstdint>

#include "base/counted_string.h"

namespace door::io {

enum class ClearFirst : bool { kNo, kYes };

// Edits text (cut to maxLength; shown first when not empty) until Enter
// or Esc; Esc leaves it empty. Backspace or DEL rubs out the last
// character; other control bytes are ignored. Nothing is written for
// Enter or Esc.
void readLine(base::Text& text, std::uint8_t maxLength, ClearFirst clearFirst);

}  // namespace door::io
