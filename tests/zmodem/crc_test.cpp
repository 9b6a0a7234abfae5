#include <gtest/gtest.h>

#include <string_view>

#include "zmodem/crc.h"

namespace zmodem {
namespace {

std::uint16_t crc16Of(std::string_view bytes, std::uint16_t crc = 0) {
  for (char c : bytes) crc = crc16Update(static_cast<std::uint8_t>(c), crc);
  return crc;
}

std::uint32_t crc32Of(std::string_view bytes, std::uint32_t crc = 0xFFFFFFFFu) {
  for (char c : bytes) crc = crc32Update(static_cast<std::uint8_t>(c), crc);
  return crc;
}

TEST(Crc, TableEntries) {
  EXPECT_EQ(crc16Table[0], 0x0000);
  EXPECT_EQ(crc16Table[1], 0x1021);
  EXPECT_EQ(crc16Table[128], 0x9188);
  EXPECT_EQ(crc16Table[255], 0x1EF0);
  EXPECT_EQ(crc32Table[0], 0x00000000u);
  EXPECT_EQ(crc32Table[1], 0x77073096u);
  EXPECT_EQ(crc32Table[128], 0xEDB88320u);
  EXPECT_EQ(crc32Table[255], 0x2D02EF8Du);
}

TEST(Crc, Crc16Xmodem) {
  using namespace std::string_view_literals;
  // The update feeds bytes in at the bottom, so two trailing zeros flush the
  // CRC out: the result is the CRC-16/XMODEM of what came before.
  EXPECT_EQ(crc16Of("abc\0\0"sv), 0x9DD6);
  EXPECT_EQ(crc16Of("123456789\0\0"sv), 0x31C3);
  // A frame followed by its own CRC, high byte first, checks to 0.
  EXPECT_EQ(crc16Of("\x9d\xd6"sv, crc16Of("abc")), 0);
}

TEST(Crc, Crc32Reflected) {
  EXPECT_EQ(~crc32Of("123456789"), 0xCBF43926u);
  // Data followed by the complemented CRC, low byte first, leaves the
  // fixed residue.
  const std::uint32_t sent = ~crc32Of("abc");
  std::string tail;
  for (int i = 0; i < 4; ++i) tail += static_cast<char>((sent >> (8 * i)) & 0xFF);
  EXPECT_EQ(crc32Of(tail, crc32Of("abc")), 0xDEBB20E3u);
}

}  // namespace
}  // namespace zmodem
