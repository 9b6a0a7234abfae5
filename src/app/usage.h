#pragma once
// The Linux-style usage of the korvali program (--help).

#include <string_view>

namespace app {

extern const std::string_view kUsage;

// An unknown long option or a setting that names no line, as for a bad
// switch.
inline constexpr int kExitUsage = 2;

}  // namespace app
