#pragma once
// Lines for the sysop's eyes only: written on the local console, never
// sent to the caller.

#include <string_view>

namespace wall {

void localLine(std::string_view text);

}  // namespace wall
