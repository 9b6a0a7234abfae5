#pragma once
// BIOS keyboard (INT 16h) and the Shift state byte (0040:0017).
// A key is a 16-bit word: scan code in the high byte, character in the low
// byte; keys without a character (function keys, cursor keys, Alt forms)
// have character 0 or 0xE0 and their PC scan code.

#include <cstdint>

namespace platform::bios {

// Shift state bits of 0040:0017.
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;

// INT 16h AH=01h: a key is waiting. Gives the host one non-blocking poll
// first, so keys typed on the sysop's terminal arrive.
bool keyWaiting();

// INT 16h AH=00h: the next key; waits in the host poll (no CPU burnt)
// until one arrives.
std::uint16_t readKey();

// The Shift state byte as the last decoded key left it.
std::uint8_t shiftState();
void setShiftState(std::uint8_t state);

// The keyboard buffer's input side: the host key decoder and tests put keys
// here. The buffer holds 15 keys as on a PC; further keys are dropped.
void pushKey(std::uint16_t key);
void clearKeyBuffer();

}  // namespace platform::bios
