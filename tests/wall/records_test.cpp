/*
 * Checks the byte layout of wall records and user tallies, and of the files made of them. A record
 * is encoded to a fixed-size image and decoded again, with length bytes that may be out of range.
 * The file functions put images end to end and read back whole records only.
 */
#include <gtest/gtest.h>

#include <vector>

#include "wall/records.h"

namespace wall {
namespace {

TEST(WallRecordCodec, FieldsLandAtTheirOffsets) {
  WallRecord r;
  r.name = "Bob   ";
  r.liner = "hi |12there";
  r.times = -2;
  // Byte 0 is the name's length with 30 bytes of name behind it, byte 31 the liner's length with
  // 60 bytes behind it, and bytes 92 and 93 the count.
  const auto image = encodeWallRecord(r);
  ASSERT_EQ(image.size(), 94u);
  EXPECT_EQ(image[0], 6);
  EXPECT_EQ(std::string(image.begin() + 1, image.begin() + 7), "Bob   ");
  EXPECT_EQ(image[31], 11);
  EXPECT_EQ(std::string(image.begin() + 32, image.begin() + 43), "hi |12there");
  EXPECT_EQ(image[92], 0xFE);  // little-endian two's complement
  EXPECT_EQ(image[93], 0xFF);

  const WallRecord back = decodeWallRecord(image);
  EXPECT_EQ(back.name.view(), "Bob   ");
  EXPECT_EQ(back.liner.view(), "hi |12there");
  EXPECT_EQ(back.times, -2);
}

TEST(WallRecordCodec, LengthBytesAboveCapacityAreClamped) {
  WallRecordImage image{};
  image.fill('x');
  image[0] = 200;   // name capacity is 30
  image[31] = 255;  // liner capacity is 60
  // These two bytes are the characters "9" and "0", so a liner read too far would not be all x.
  // Low byte first, they make 0x3039.
  image[92] = 0x39;
  image[93] = 0x30;
  const WallRecord r = decodeWallRecord(image);
  EXPECT_EQ(r.name.size(), 30u);
  EXPECT_EQ(r.liner.size(), 60u);
  EXPECT_EQ(r.liner.view(), std::string(60, 'x'));  // never the count's bytes
  EXPECT_EQ(r.times, 0x3039);
}

TEST(UserTallyCodec, FieldsLandAtTheirOffsetsAndClamp) {
  const auto image = encodeUserTally(UserTally{"Ann", 32767});
  ASSERT_EQ(image.size(), 33u);
  EXPECT_EQ(image[0], 3);
  EXPECT_EQ(image[1], 'A');
  EXPECT_EQ(image[31], 0xFF);
  EXPECT_EQ(image[32], 0x7F);

  UserTallyImage bad = image;
  // One above the capacity of 30. The name is cut, and the count behind it is still read from its
  // own place.
  bad[0] = 31;
  const UserTally t = decodeUserTally(bad);
  EXPECT_EQ(t.name.size(), 30u);
  EXPECT_EQ(t.count, 32767);
}

TEST(DataFileCodec, OnlyWholeRecordsAreRead) {
  const std::vector<UserTally> tallies = {{"A", 1}, {"B", 2}};
  std::vector<std::uint8_t> bytes = encodeTallyFile(tallies);
  ASSERT_EQ(bytes.size(), 66u);
  // 86 bytes hold two records of 33 and 20 bytes over, which are dropped.
  bytes.resize(bytes.size() + 20, 0);  // a torn record at the end
  const auto back = decodeTallyFile(bytes);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name.view(), "B");
  EXPECT_EQ(back[1].count, 2);

  const std::vector<WallRecord> wall(3);
  EXPECT_EQ(encodeWallFile(wall).size(), 3 * 94u);
  EXPECT_EQ(decodeWallFile(std::vector<std::uint8_t>(93)).size(), 0u);
}

}  // namespace
}  // namespace wall
