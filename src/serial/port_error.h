#pragma once
// The process-wide status of the last port or protocol operation, and the
// codes of the port layer. Operations report through portReportError with
// kReportedOffset added unless the port asks for plain codes; callers that
// look for one code compare portError modulo 10000.

#include <cstdint>

namespace serial {

extern std::uint16_t portError;

inline constexpr std::uint16_t kReportedOffset = 10000;

inline constexpr std::uint16_t kPortOk = 0;
inline constexpr std::uint16_t kPortNoMemory = 8;
inline constexpr std::uint16_t kPortNoEntry = 2900;
inline constexpr std::uint16_t kPortOverrun = 2901;
inline constexpr std::uint16_t kPortParity = 2902;
inline constexpr std::uint16_t kPortFraming = 2903;
inline constexpr std::uint16_t kPortBufferFull = 2921;
inline constexpr std::uint16_t kPortBufferEmpty = 2922;
inline constexpr std::uint16_t kPortTimeout = 2923;
inline constexpr std::uint16_t kPortAborted = 2926;
inline constexpr std::uint16_t kPortOutOfRange = 8901;
inline constexpr std::uint16_t kPortBadBaud = 8903;
inline constexpr std::uint16_t kPortBadArgument = 8904;
inline constexpr std::uint16_t kPortNoDriver = 8905;
inline constexpr std::uint16_t kPortNoUart = 8906;

// The code as a caller compares it (the 10000 of a report removed).
constexpr std::uint16_t plainCode(std::uint16_t code) {
  return static_cast<std::uint16_t>(code % kReportedOffset);
}

}  // namespace serial
