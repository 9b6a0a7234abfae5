#pragma once
// Code page 437 as the PC's character generator draws it: every one of the
// 256 bytes is a glyph (0x01 is a smiling face, 0x1B a left arrow), and
// the Unicode character that looks the same.

#include <cstdint>
#include <optional>
#include <string>

namespace platform::console {

// The Unicode character of the glyph of a CP437 byte. Byte 0 is a blank
// cell and maps to U+0020; 0xFF (a blank too) maps to U+00A0.
char32_t cp437ToUnicode(std::uint8_t byte);

// The CP437 byte whose glyph is the given character, if there is one.
// Besides the glyph table, U+0000..U+007F map to themselves.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

// Appends the UTF-8 encoding of a character (U+0000..U+10FFFF).
void appendUtf8(std::string& out, char32_t character);

// Appends the UTF-8 of the glyph of a CP437 byte.
inline void appendCp437AsUtf8(std::string& out, std::uint8_t byte) {
  appendUtf8(out, cp437ToUnicode(byte));
}

}  // namespace platform::console
