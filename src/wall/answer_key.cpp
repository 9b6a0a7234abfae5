/*
 * Folds a..z to upper case before the lookup, so callers must list letters in upper case; with an
 * empty list the loop has no way to end.
 */
#include "wall/answer_key.h"

#include <algorithm>

#include "door/io/key_input.h"

namespace wall {
namespace {

std::uint8_t upperCase(std::uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

}  // namespace

std::uint8_t readAnswer(std::initializer_list<std::uint8_t> accepted) {
  for (;;) {
    const std::uint8_t key = upperCase(door::io::readKey());
    if (std::find(accepted.begin(), accepted.end(), key) != accepted.end()) return key;
  }
}

}  // namespace wall
