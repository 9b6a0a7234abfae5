#pragma once
// What each sysop key is called and does, as the trace shows it.

#include <cstdint>
#include <string>

namespace door::core {

// "Alt-H (hang up)", "Shift-Up (one minute more)"; "key 145 (not a sysop
// key)" for any other extended key. shifted: Shift was held.
std::string sysopKeyName(std::uint8_t key, bool shifted);

}  // namespace door::core
