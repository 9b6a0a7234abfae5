/*
 * Shifts scan codes by range; codes in the gaps pass unchanged.
 */
#include "door/io/key_folding.h"

namespace door::io {
namespace {

bool within(unsigned c, unsigned low, unsigned high) {
  return c >= low && c <= high;
}

}  // namespace

std::uint8_t foldScanCode(std::uint8_t scanCode) {
  const unsigned c = scanCode;
  if (c == 15 || within(c, 16, 25) || within(c, 30, 38) || within(c, 44, 50) || within(c, 59, 68) ||
      within(c, 71, 73) || c == 75 || c == 77 || within(c, 79, 127)) {
    return static_cast<std::uint8_t>(c + 128);
  }
  // Adding 128 would wrap 128 to 0, which readKey takes for no key; 6 gives 134.
  if (within(c, 128, 140)) return static_cast<std::uint8_t>(c + 6);
  return scanCode;
}

}  // namespace door::io
