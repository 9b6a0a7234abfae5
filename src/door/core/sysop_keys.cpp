#include "door/core/sysop_keys.h"

namespace door::core {

// No hot keys are claimed yet: every key reaches the application.
std::uint8_t handleSysopKey(std::uint8_t key) {
  return key;
}

}  // namespace door::core
