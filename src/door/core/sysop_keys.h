#pragma once
// The sysop's hot keys on the local console. The key reader hands every
// extended local key (scan code + 128) to handleSysopKey.

#include <cstdint>

namespace door::core {

// Folded codes of the keys the sysop uses.
namespace sysop_key {
inline constexpr std::uint8_t kF1 = 187;
inline constexpr std::uint8_t kF10 = 196;
inline constexpr std::uint8_t kAltF1 = 232;
inline constexpr std::uint8_t kAltF9 = 240;
inline constexpr std::uint8_t kAltF10 = 241;
inline constexpr std::uint8_t kAltQ = 144;
inline constexpr std::uint8_t kAltT = 148;
inline constexpr std::uint8_t kAltS = 159;
inline constexpr std::uint8_t kAltG = 162;
inline constexpr std::uint8_t kAltH = 163;
inline constexpr std::uint8_t kAltZ = 172;
inline constexpr std::uint8_t kAltC = 174;
inline constexpr std::uint8_t kHome = 199;
inline constexpr std::uint8_t kUp = 200;
inline constexpr std::uint8_t kPgUp = 201;
inline constexpr std::uint8_t kLeft = 203;
inline constexpr std::uint8_t kRight = 205;
inline constexpr std::uint8_t kEnd = 207;
inline constexpr std::uint8_t kDown = 208;
inline constexpr std::uint8_t kPgDn = 209;
inline constexpr std::uint8_t kInsert = 210;
inline constexpr std::uint8_t kDelete = 211;
}  // namespace sysop_key

// Returns 0 when the key was claimed (the reader then goes on waiting and
// restarts its inactivity timer), otherwise the key unchanged. Shift is
// the BIOS Shift byte as the key is handled.
std::uint8_t handleSysopKey(std::uint8_t key);

// 200 Hz for 5 ms: the confirmation after most keys.
void sysopBeep();

// Switches between 25 lines and 43/50 (EGA or better), keeping the bar.
void toggleScreenLines();

// Tells the caller, counts down from 5 and ends with exit code 1.
[[noreturn]] void throwCallerOut();

}  // namespace door::core
