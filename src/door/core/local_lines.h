#pragma once
// A plain line on the local console (start-up texts, shutdown notes): no
// colour codes, never sent to the caller.

#include <string_view>

namespace door::core {

void writeLocalLine(std::string_view text);

}  // namespace door::core
