#pragma once
// BIOS keyboard (INT 16h) and the Shift state byte (0040:0017).
// A key is a 16-bit word: scan code in the high byte, character in the low
// byte; keys without a character (function keys, cursor keys, Alt forms)
// have character 0 and their PC scan code.

#include <cstdint>
#include <optional>

namespace platform::bios {

// Shift state bits of 0040:0017.
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;

// The PC's buffer holds 15 keys.
inline constexpr int kKeyBufferSize = 15;

// INT 16h AH=01h: a key is waiting. Looks once through the idle service
// first (bios/idle.h), so keys typed on the sysop's terminal arrive.
bool keyWaiting();
// The same without the look: for a loop that gives the host its rounds
// anyway and checks too often to pay for one each time.
bool keyInBuffer();

// INT 16h AH=00h: the next key; waits through the idle service (no CPU
// burnt) until one arrives. When the key was put in with its own Shift state (as
// the host key decoder does), the Shift state byte takes that state now.
std::uint16_t readKey();

// The Shift state byte as the last key read left it (or as set).
std::uint8_t shiftState();
void setShiftState(std::uint8_t state);

// The keyboard buffer's input side: the host key decoder and tests put keys
// here. Further keys are dropped while the buffer is full; pushKey tells
// whether the key was taken.
bool pushKey(std::uint16_t key);
bool pushKey(std::uint16_t key, std::uint8_t shift);
int keyBufferFree();
void clearKeyBuffer();

// Tests: empty buffer, Shift state 0.
void resetKeyboard();

}  // namespace platform::bios
