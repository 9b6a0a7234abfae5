#pragma once
// Seconds as the status window shows them: minutes right-aligned in three
// columns (more when they need it), ":", two digits of seconds.

#include <cstdint>

#include "base/counted_string.h"

namespace zmodem {

base::Text formatMinSec(std::int32_t seconds);

}  // namespace zmodem
