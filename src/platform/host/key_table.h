#pragma once
// The one table from keys as a terminal names them to the PC keyboard's
// (scan code, character) words as INT 16h gives them, with the Shift state
// byte each key leaves. docs/keys.md shows the same table for people.

#include <cstdint>
#include <optional>

namespace platform::host {

// Keys that terminals send as escape sequences or control bytes.
enum class NamedKey : std::uint8_t {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kHome,
  kUp,
  kPgUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel,
  kTab,
  kEnter,
  kBackspace,
  kEsc,
};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool operator==(const Modifiers&) const = default;
};

// xterm's modifier parameter ("\e[1;5A": 5): 1 + shift 1 + alt 2 + ctrl 4
// (+ meta 8, taken as Alt).
Modifiers modifiersFromParameter(int parameter);

// The Shift state byte for the modifiers (Shift reads as left Shift).
std::uint8_t shiftStateOf(Modifiers modifiers);

// The key word of a named key. With several modifiers, Alt's form wins over
// Ctrl's and Ctrl's over Shift's, as on the PC.
std::uint16_t keyWord(NamedKey key, Modifiers modifiers);

// The key word of an ASCII byte typed as it is (0x00..0x7F): the character
// with the scan code of its key on a US keyboard (Ctrl-A 0x1E01, "a"
// 0x1E61, Enter 0x1C0D). Backspace (0x08 and 0x7F), Tab, CR and Esc give
// their named keys.
std::uint16_t asciiKeyWord(std::uint8_t byte);

// Alt held with an ASCII character (ESC prefix): Alt-A 0x1E00, Alt-1
// 0x7800. Characters without an Alt form give nothing.
std::optional<std::uint16_t> altKeyWord(std::uint8_t byte);

// The scan code of the key that types the ASCII character (0 if none).
std::uint8_t scanCodeOf(std::uint8_t byte);

}  // namespace platform::host
