#pragma once
// The wall's two data records, byte-exact: WALLREC.DAT holds WallRecords
// (94 bytes, oldest first), USERREC.DAT holds UserTallys (33 bytes, in the
// order of each caller's first liner). No header, no separators, integers
// little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/counted_string.h"

namespace wall {

struct WallRecord {
  base::CountedString<30> name;
  base::CountedString<60> liner;
  std::int16_t times = 0;  // the writer's count after this liner; 0 when anonymous
};

struct UserTally {
  base::CountedString<30> name;
  std::int16_t count = 0;
};

inline constexpr std::size_t kWallRecordSize = 94;
inline constexpr std::size_t kUserTallySize = 33;

using WallRecordImage = std::array<std::uint8_t, kWallRecordSize>;
using UserTallyImage = std::array<std::uint8_t, kUserTallySize>;

WallRecordImage encodeWallRecord(const WallRecord& record);
WallRecord decodeWallRecord(std::span<const std::uint8_t, kWallRecordSize> image);

UserTallyImage encodeUserTally(const UserTally& tally);
UserTally decodeUserTally(std::span<const std::uint8_t, kUserTallySize> image);

// Every whole record of a file image, in order; a partial record at the end
// is not a record.
std::vector<WallRecord> decodeWallFile(std::span<const std::uint8_t> bytes);
std::vector<UserTally> decodeTallyFile(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encodeWallFile(std::span<const WallRecord> records);
std::vector<std::uint8_t> encodeTallyFile(std::span<const UserTally> tallies);

}  // namespace wall
