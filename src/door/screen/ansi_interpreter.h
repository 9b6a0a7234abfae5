#pragma once
// The local console's terminal: ANSI cursor, erase and colour sequences
// take effect on the text console; everything else is shown as text. One
// instance for the program. It is a byte machine: a sequence may arrive
// split over any number of calls.

#include <array>
#include <cstdint>
#include <string_view>

#include "base/counted_string.h"

namespace door::screen {

inline constexpr std::uint8_t kAnsiText = 0;       // ordinary text
inline constexpr std::uint8_t kAnsiEscape = 1;     // after ESC
inline constexpr std::uint8_t kAnsiBracket = 2;    // after ESC "["
inline constexpr std::uint8_t kAnsiSeparator = 3;  // just after ";"
inline constexpr std::uint8_t kAnsiDigits = 4;     // inside a parameter's digits

inline constexpr std::size_t kAnsiMaxParams = 5;
inline constexpr std::size_t kAnsiMaxDigits = 5;
inline constexpr std::size_t kAnsiQueueLength = 10;

struct AnsiInterpreter {
  std::uint8_t ansiState = kAnsiText;
  // What arrived since the ESC, shown as text when a sequence is aborted.
  base::CountedString<kAnsiQueueLength> rawQueue;
  std::uint8_t paramIndex = 1;
  std::array<base::CountedString<kAnsiMaxDigits>, kAnsiMaxParams> paramText{};
  std::array<std::int16_t, kAnsiMaxParams> paramValue{};
  std::array<bool, kAnsiMaxParams> paramDefaulted{};
  bool reverseOn = false;
  bool boldOn = false;
  bool blinkOn = false;
  std::uint8_t savedCol = 1;
  std::uint8_t savedRow = 1;
  std::uint16_t screenWidth = 80;
  std::uint16_t screenRows = 25;
};

// The interpreter's state (read it in tests; the sticky modes and the
// saved position live for the whole program).
const AnsiInterpreter& ansiInterpreter();

void ansiPutChar(char c);
void ansiPutString(std::string_view text);

// Parser back to text with no sequence in progress; sticky modes and the
// saved position stay.
void ansiReset();

// Everything back to the start-up state, sticky modes included (tests).
void ansiResetAll();

// One SGR parameter applied to an attribute with the sticky modes; pure.
struct SgrModes {
  bool reverseOn = false;
  bool boldOn = false;
  bool blinkOn = false;
  bool operator==(const SgrModes&) const = default;
};
std::uint8_t applySgrParameter(std::uint8_t attribute, SgrModes& modes, int parameter);

}  // namespace door::screen
