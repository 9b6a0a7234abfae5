#pragma once
// The ",utf8" option of a host line, for a caller whose terminal speaks
// UTF-8 instead of CP437. The door's bytes go out with every byte
// 0x80..0xFF as the Unicode character of its glyph (bytes below 0x80,
// control bytes and escape sequences among them, pass unchanged); the
// caller's UTF-8 comes in as CP437 bytes.
//
// Utf8Decoder is a resumable byte machine: feeding a stream in pieces
// gives what feeding it whole gives.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/host/utf8_reader.h"

namespace platform::host {

// The most bytes one door byte becomes (every CP437 glyph is in the BMP).
inline constexpr std::size_t kUtf8BytesPerCp437Byte = 3;

// Appends the door's byte as it goes to a UTF-8 caller.
void appendCp437ForUtf8Caller(std::uint8_t byte, std::string& out);

class Utf8Decoder {
 public:
  // Appends the CP437 bytes of the caller's characters. ASCII passes; a
  // character with a glyph in 0x80..0xFF becomes that byte. Anything else
  // is dropped whole: malformed or overlong sequences, surrogates,
  // characters without a glyph, and characters whose glyph sits on a
  // control byte (a typed arrow or note must not arrive as ESC or CR).
  void feed(std::span<const std::uint8_t> bytes, std::string& cp437);

 private:
  void finish(std::string& cp437);

  Utf8Reader reader_;
};

}  // namespace platform::host
