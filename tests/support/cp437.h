#pragma once
// Code page 437 for test expectations and for the terminal emulator: the
// Unicode character of each byte's glyph, kept apart from the program's own
// table so that a wrong glyph there shows up here.

#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

// The glyph of a CP437 byte (0x00 is a blank, 0x01 a smiling face ...).
char32_t cp437Glyph(std::uint8_t byte);

void appendUtf8(std::string& out, char32_t character);

enum class Controls { kAsGlyphs, kPassThrough };

// CP437 bytes as UTF-8. With passThrough, bytes below 0x20 and 0x7F stay
// as they are (for a terminal, which acts on them); otherwise every byte
// becomes its glyph.
std::string cp437ToUtf8(std::string_view bytes, Controls controls = Controls::kAsGlyphs);

}  // namespace test_support
