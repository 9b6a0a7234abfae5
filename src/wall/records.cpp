/*
 * Turns wall and tally records into fixed-size byte images and back, one at a time or a whole
 * file's worth. Encoders and decoders use the same field offsets, so a changed offset affects both
 * directions and misreads data files already written. The whole-file decoders share decodeAll,
 * while the whole-file encoders append one image after another.
 */
#include "wall/records.h"

namespace wall {
namespace {

// Field offsets inside the records.
constexpr std::size_t kWallNameOffset = 0;
// A counted string takes one byte more than its capacity: the name fills bytes 0 to 30, the liner
// 31 to 91 and the count 92 and 93, which makes 94.
constexpr std::size_t kWallLinerOffset = 31;
constexpr std::size_t kWallTimesOffset = 92;
constexpr std::size_t kTallyNameOffset = 0;
constexpr std::size_t kTallyCountOffset = 31;

// Goes through the unsigned type so that the shift brings in no sign bits: -2 becomes 0xFFFE and
// is stored as FE FF, whatever the byte order of the host.
void storeInt16(std::uint8_t* at, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  at[0] = static_cast<std::uint8_t>(bits & 0xFF);
  at[1] = static_cast<std::uint8_t>(bits >> 8);
}

std::int16_t loadInt16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

// Size is a template argument so that each slice has the fixed extent the record decoders take.
// 200 bytes at 94 each give two records, and the last 12 bytes are left out.
template <typename Record, std::size_t Size, typename Decode>
std::vector<Record> decodeAll(std::span<const std::uint8_t> bytes, Decode decode) {
  std::vector<Record> records;
  records.reserve(bytes.size() / Size);
  for (std::size_t at = 0; at + Size <= bytes.size(); at += Size) {
    records.push_back(decode(bytes.subspan(at).template first<Size>()));
  }
  return records;
}

}  // namespace

WallRecordImage encodeWallRecord(const WallRecord& record) {
  // Starts from all zeros, so no byte of the image is left undefined.
  WallRecordImage image{};
  const std::span<std::uint8_t> out(image);
  record.name.store(out.subspan(kWallNameOffset).first<31>());
  record.liner.store(out.subspan(kWallLinerOffset).first<61>());
  storeInt16(image.data() + kWallTimesOffset, record.times);
  return image;
}

WallRecord decodeWallRecord(std::span<const std::uint8_t, kWallRecordSize> image) {
  WallRecord record;
  record.name = base::CountedString<30>::load(image.subspan<kWallNameOffset, 31>());
  record.liner = base::CountedString<60>::load(image.subspan<kWallLinerOffset, 61>());
  record.times = loadInt16(image.data() + kWallTimesOffset);
  return record;
}

UserTallyImage encodeUserTally(const UserTally& tally) {
  UserTallyImage image{};
  const std::span<std::uint8_t> out(image);
  tally.name.store(out.subspan(kTallyNameOffset).first<31>());
  storeInt16(image.data() + kTallyCountOffset, tally.count);
  return image;
}

UserTally decodeUserTally(std::span<const std::uint8_t, kUserTallySize> image) {
  UserTally tally;
  tally.name = base::CountedString<30>::load(image.subspan<kTallyNameOffset, 31>());
  tally.count = loadInt16(image.data() + kTallyCountOffset);
  return tally;
}

std::vector<WallRecord> decodeWallFile(std::span<const std::uint8_t> bytes) {
  return decodeAll<WallRecord, kWallRecordSize>(
      bytes, [](std::span<const std::uint8_t, kWallRecordSize> r) { return decodeWallRecord(r); });
}

std::vector<UserTally> decodeTallyFile(std::span<const std::uint8_t> bytes) {
  return decodeAll<UserTally, kUserTallySize>(
      bytes, [](std::span<const std::uint8_t, kUserTallySize> r) { return decodeUserTally(r); });
}

std::vector<std::uint8_t> encodeWallFile(std::span<const WallRecord> records) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(records.size() * kWallRecordSize);
  for (const auto& r : records) {
    const auto image = encodeWallRecord(r);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

std::vector<std::uint8_t> encodeTallyFile(std::span<const UserTally> tallies) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(tallies.size() * kUserTallySize);
  for (const auto& t : tallies) {
    const auto image = encodeUserTally(t);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

}  // namespace wall
