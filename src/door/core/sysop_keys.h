#pragma once
// The sysop's hot keys on the local console. The key reader hands every
// extended local key (scan code + 128) to handleSysopKey.

#include <cstdint>

namespace door::core {

// Returns 0 when the key was claimed (the reader then goes on waiting and
// restarts its inactivity timer), otherwise the key unchanged.
std::uint8_t handleSysopKey(std::uint8_t key);

}  // namespace door::core
