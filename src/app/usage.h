#pragma once
// The Linux-style usage of the korvali program (--help).

#include <string_view>

namespace app {

extern const std::string_view kUsage;

}  // namespace app
