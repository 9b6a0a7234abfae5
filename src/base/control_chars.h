#pragma once
// The ASCII control characters the program acts on or sends.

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

}  // namespace base
