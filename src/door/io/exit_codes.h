#pragma once
// Exit codes with which the door tells the board how a visit ended.

#include <cstdint>
#include <string_view>

namespace door::io {

inline constexpr std::uint8_t kExitNormal = 0;
inline constexpr std::uint8_t kExitSysopQuit = 1;  // the sysop threw the caller out
inline constexpr std::uint8_t kExitSysopHangUp = 96;
inline constexpr std::uint8_t kExitTimeUp = 97;       // the caller's time limit is used up
inline constexpr std::uint8_t kExitInactivity = 98;   // idle after the warning
inline constexpr std::uint8_t kExitCarrierLost = 99;  // also: no carrier right after opening

}  // namespace door::io

namespace door::io {

// The watchdogs' last words.
inline constexpr std::string_view kTimeUpMessage = "Times up 4 today... Hanging upp phone!";
inline constexpr std::string_view kInactivityMessage =
    "User got lame (fingers)... Hanging upp phone!";
inline constexpr std::string_view kCarrierLostMessage = "No carrier or carrier lost...";

}  // namespace door::io
