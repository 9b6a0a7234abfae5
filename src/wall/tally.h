#pragma once
// The decisions of a visit that changes the data files, as pure functions
// of the records read: the caller's tally and the wall after a new liner.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/counted_string.h"
#include "wall/records.h"

namespace wall {

// The most liners the wall keeps; a save on a wall of this many or more
// drops the oldest one.
inline constexpr std::size_t kWallKeeps = 11;

inline constexpr std::int16_t kMaxTally = 32767;

// One more, without wrapping past the largest count.
std::int16_t plusOne(std::int16_t count);

struct TallyUpdate {
  std::vector<UserTally> tallies;  // the new file, in order
  std::int16_t timesBefore = 0;    // the caller's count before this liner
  bool found = false;              // the caller already had a record
};

// The caller's count goes up by one on every record with the caller's
// name (byte for byte); a caller without a record gets one at the end.
TallyUpdate updateTallies(std::span<const UserTally> tallies, std::string_view userName);

// The wall after appending a record: the oldest one goes when the wall
// already holds kWallKeeps or more.
std::vector<WallRecord> appendLiner(std::span<const WallRecord> wall, const WallRecord& record);

// The name an anonymous liner is saved under.
inline constexpr std::string_view kAnonymousName = "Anonymous";

// The name a liner is saved under when it is not anonymous: the user name
// padded with blanks to at least 6 characters.
base::CountedString<30> paddedWallName(std::string_view userName);

}  // namespace wall
