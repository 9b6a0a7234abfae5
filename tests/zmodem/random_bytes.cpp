/*
 * Makes repeatable test data: the same size and seed give the same bytes.
 */
#include "zmodem/random_bytes.h"

#include <random>

namespace zmodem_test {

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

}  // namespace zmodem_test
