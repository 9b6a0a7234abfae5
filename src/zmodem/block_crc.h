#pragma once
// The reflected CRC-32 register run over a whole block, eight bytes a
// step: the same register as crc32Update byte by byte, at a
// fraction of the cost for the data subpackets and the file CRC.

#include <cstdint>
#include <span>

namespace zmodem {

std::uint32_t crc32Block(std::uint32_t crc, std::span<const std::uint8_t> data);

}  // namespace zmodem
