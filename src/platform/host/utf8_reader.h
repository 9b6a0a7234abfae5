#pragma once
// UTF-8 from the outside (the sysop's terminal, a caller's line), one byte
// at a time: a resumable reader that assembles multi-byte characters and
// accepts only well-formed ones. No overlong form, no surrogate and
// nothing past U+10FFFF ever completes; a sequence that breaks off is
// dropped, and the byte that broke it is the caller's to look at afresh.

#include <cstdint>

namespace platform::host {

class Utf8Reader {
 public:
  enum class Next : std::uint8_t {
    kMore,    // the character needs further bytes
    kDone,    // character() is complete
    kBroken,  // the byte does not continue the character, which is dropped
  };

  // Starts a character with a byte 0x80..0xFF. False (and nothing under
  // way) when the byte cannot lead one: a stray continuation byte, C0/C1,
  // F5..FF.
  bool start(std::uint8_t lead);
  // The next byte of the character under way.
  Next next(std::uint8_t byte);
  bool inCharacter() const { return remaining_ > 0; }
  char32_t character() const { return character_; }

 private:
  char32_t character_ = 0;
  int remaining_ = 0;  // continuation bytes still owed
  // Range of the next continuation byte: narrower after some lead bytes,
  // which is what rules out overlong forms, surrogates and values past
  // U+10FFFF.
  std::uint8_t low_ = 0x80;
  std::uint8_t high_ = 0xBF;
};

}  // namespace platform::host
