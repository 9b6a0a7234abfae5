#pragma once
// The status codes of the Zmodem sender, as it leaves them in
// serial::portError. The port layer's own codes (2921, 2922, 2923, 8) keep
// their names there.

#include <cstdint>

namespace zmodem {

inline constexpr std::uint16_t kCancelled = 9902;
inline constexpr std::uint16_t kPathNotFound = 9905;
inline constexpr std::uint16_t kNoFileSent = 9906;
inline constexpr std::uint16_t kBadHeaderCrc = 9915;
inline constexpr std::uint16_t kEmptyMask = 9916;
inline constexpr std::uint16_t kSubpacketEndE = 9925;  // ZDLE "h" where a header byte belongs
inline constexpr std::uint16_t kSubpacketEndW = 9926;  // ZDLE "k"
inline constexpr std::uint16_t kSubpacketEndQ = 9927;  // ZDLE "j"
inline constexpr std::uint16_t kSubpacketEndG = 9928;  // ZDLE "i"
inline constexpr std::uint16_t kNoReceiver = 9934;
inline constexpr std::uint16_t kOutputBufferTooSmall = 19936;
inline constexpr std::uint16_t kHeaderComplete = 9937;
inline constexpr std::uint16_t kNoHeaderYet = 9938;

}  // namespace zmodem
