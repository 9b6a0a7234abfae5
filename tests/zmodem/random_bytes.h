#pragma once
#include <cstddef>
#include <string>

namespace zmodem_test {
// Bytes that hold every value, seeded.
std::string randomBytes(std::size_t size, unsigned seed);
}  // namespace zmodem_test
