#pragma once
// The interrupt-vector table: 256 entries, each the handler that runs when
// the interrupt controller delivers that vector. A null entry does nothing.

#include <cstdint>

namespace platform::cpu {

using InterruptHandler = void (*)();

inline constexpr int kVectorCount = 256;

InterruptHandler getVector(std::uint8_t vector);
void setVector(std::uint8_t vector, InterruptHandler handler);

// Tests: every vector back to null.
void resetVectors();

}  // namespace platform::cpu
