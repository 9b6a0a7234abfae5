#pragma once
// Where COM1..COM8 sit on an ISA machine: base address and IRQ line. The
// machine places its cards here at power-on and the UART driver looks here
// first; both take it from this one table.

#include <array>
#include <cstdint>

namespace base {

struct ComPlace {
  std::uint16_t base = 0;
  std::uint8_t irq = 0;
};

inline constexpr int kComPortCount = 8;

inline constexpr std::array<ComPlace, kComPortCount> kComPlaces{{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
    {0x4220, 3},
    {0x4228, 3},
    {0x5220, 3},
    {0x5228, 3},
}};

}  // namespace base
