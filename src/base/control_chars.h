#pragma once
// The ASCII control characters the program acts on or sends, and the rule
// for which bytes are controls.

#include <cstdint>

namespace base {

inline constexpr std::uint8_t kCtrlC = 0x03;
inline constexpr std::uint8_t kBel = 0x07;
inline constexpr std::uint8_t kBs = 0x08;
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kFf = 0x0C;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kCtrlZ = 0x1A;  // end of a text file
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kDel = 0x7F;

// A terminal acts on every C0 byte and on DEL: text from outside that goes
// to a caller or a log loses them (replaced or left out).
constexpr bool isTerminalControl(std::uint8_t byte) { return byte < 0x20 || byte == kDel; }

// The PC's screen differs on DEL: teletype output acts on BEL, BS, LF and
// CR only and draws every other byte as its CP437 glyph, DEL (a house)
// included, so the console and its transcript keep DEL as a glyph. What
// both pass straight through is printable ASCII, 0x20..0x7E, the same
// byte in CP437 and in UTF-8.
constexpr bool isPrintableAscii(std::uint8_t byte) { return byte >= 0x20 && byte < kDel; }

}  // namespace base
