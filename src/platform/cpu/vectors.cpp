/*
 * Keeps one handler per vector in a table that starts null; an 8-bit index cannot leave its 256
 * entries.
 */
#include "platform/cpu/vectors.h"

#include <array>

namespace platform::cpu {
namespace {
std::array<InterruptHandler, kVectorCount> table{};
}  // namespace

InterruptHandler getVector(std::uint8_t vector) {
  return table[vector];
}

void setVector(std::uint8_t vector, InterruptHandler handler) {
  table[vector] = handler;
}

void resetVectors() {
  table.fill(nullptr);
}

}  // namespace platform::cpu
