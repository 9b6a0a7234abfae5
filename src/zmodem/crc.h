#pragma once
// The CRC tables and steps of the Zmodem framing: CRC-16/XMODEM
// (polynomial 0x1021, not reflected) and the reflected CRC-32 (polynomial
// 0xEDB88320). The tables are built at compile time, so they are there
// before anything runs.

#include <array>
#include <cstdint>

namespace zmodem {

using Crc16Table = std::array<std::uint16_t, 256>;
using Crc32Table = std::array<std::uint32_t, 256>;

namespace detail {

constexpr Crc16Table makeCrc16Table() {
  Crc16Table table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
    table[i] = static_cast<std::uint16_t>(crc & 0xFFFFu);
  }
  return table;
}

constexpr Crc32Table makeCrc32Table() {
  Crc32Table table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    table[i] = crc;
  }
  return table;
}

}  // namespace detail

inline constexpr Crc16Table crc16Table = detail::makeCrc16Table();
inline constexpr Crc32Table crc32Table = detail::makeCrc32Table();

// (crc << 8) ^ table[crc >> 8] ^ byte, in 16 bits.
constexpr std::uint16_t crc16Update(std::uint8_t byte, std::uint16_t crc) {
  return static_cast<std::uint16_t>((crc << 8) ^ crc16Table[crc >> 8] ^ byte);
}

// table[(crc ^ byte) & 0xFF] ^ (crc >> 8).
constexpr std::uint32_t crc32Update(std::uint8_t byte, std::uint32_t crc) {
  return crc32Table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

}  // namespace zmodem
