#include "zmodem/block_crc.h"

#include <array>

#include "zmodem/crc.h"

namespace zmodem {

namespace {

// tables[k][b]: the register change of byte b followed by k zero bytes, so
// that eight bytes can be folded in with eight independent look-ups.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  t[0] = crc32Table;
  for (std::size_t k = 1; k < t.size(); ++k) {
    for (std::size_t b = 0; b < 256; ++b) {
      const std::uint32_t previous = t[k - 1][b];
      t[k][b] = (previous >> 8) ^ t[0][previous & 0xFFu];
    }
  }
  return t;
}

constexpr Tables tables = makeTables();

std::uint32_t littleEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace

std::uint32_t crc32Block(std::uint32_t crc, std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t low = crc ^ littleEndian32(p);
    crc = tables[7][low & 0xFFu] ^ tables[6][(low >> 8) & 0xFFu] ^ tables[5][(low >> 16) & 0xFFu] ^
          tables[4][low >> 24] ^ tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^
          tables[0][p[7]];
  }
  for (; n > 0; --n, ++p) crc = crc32Update(*p, crc);
  return crc;
}

}  // namespace zmodem
