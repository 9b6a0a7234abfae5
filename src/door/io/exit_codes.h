#pragma once
// Exit codes with which the door tells the board how a visit ended.

#include <cstdint>

namespace door::io {

inline constexpr std::uint8_t kExitNormal = 0;
inline constexpr std::uint8_t kExitSysopQuit = 1;       // the sysop threw the caller out
inline constexpr std::uint8_t kExitSysopHangUp = 96;
inline constexpr std::uint8_t kExitTimeUp = 97;         // the caller's time limit is used up
inline constexpr std::uint8_t kExitInactivity = 98;     // idle after the warning
inline constexpr std::uint8_t kExitCarrierLost = 99;    // also: no carrier right after opening

}  // namespace door::io
