#pragma once
// The door's two families of in-text colour codes: "|nn" (pipe codes, PC
// colour numbers) and "@Xnn" (at codes, ANSI colour numbers). For an ANSI
// caller they become SGR sequences; for a plain caller they vanish. A "|" or
// "@" that does not start a valid code stays as it is.

#include <array>
#include <string_view>

#include "base/counted_string.h"

namespace door::io {

// What the translation depends on, taken from the session by the writers.
struct ColourContext {
  bool ansiEnabled = false;
  // themeColour1..themeColour4: complete SGR sequences used by "|51".."|54"
  // and "@X03".."@X06" as they stand.
  std::array<std::string_view, 4> themeColours{};
};

// The ANSI colour digit of PC colour c (0..7): PC and ANSI order the three
// colour bits differently.
char ansiColourDigit(unsigned pcColour);

// Rewrite the text in place. Replacement text is never scanned again; a
// result longer than 255 characters keeps its first 255.
void translatePipeCodes(base::Text& text, const ColourContext& context);
void translateAtCodes(base::Text& text, const ColourContext& context);

// Both families as the writers apply them: pipe codes over the whole text
// first (when it holds a "|"), then at codes (when it then holds an "@").
void translateColourCodes(base::Text& text, const ColourContext& context);

}  // namespace door::io
