#pragma once
// The wall's files: plain DOS names in the current directory (matched
// without regard to case).

#include <string_view>

namespace wall {

inline constexpr std::string_view kControlFile = "KORVALI.CTL";
inline constexpr std::string_view kWallFile = "WALLREC.DAT";
inline constexpr std::string_view kTallyFile = "USERREC.DAT";
inline constexpr std::string_view kWallTemporary = "WALLBACK.~~~";
inline constexpr std::string_view kTallyTemporary = "USERBACK.~~~";
inline constexpr std::string_view kCustomAnsi = "CUSTOM.ANS";
inline constexpr std::string_view kCustomScreen = "CUSTOM";  // shown as .ANS or .ASC
// The bulletin opens the tally file under this spelling.
inline constexpr std::string_view kBulletinTallyFile = "userrec.dat";

}  // namespace wall
