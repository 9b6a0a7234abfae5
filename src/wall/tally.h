#pragma once
// The decisions of a visit that changes the data files, taken record by
// record as the files are copied: the caller's tally and the wall after a
// new liner.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/counted_string.h"
#include "wall/records.h"

namespace wall {

// The most liners the wall keeps; a save on a wall of this many or more
// drops the oldest one.
inline constexpr std::size_t kWallKeeps = 11;

inline constexpr std::int16_t kMaxTally = 32767;

// One more, without wrapping past the largest count.
std::int16_t plusOne(std::int16_t count);

// The caller's tally, record by record as the old file is copied: the
// count goes up by one on every record with the caller's name (byte for
// byte); a caller without a record gets one at the end.
class TallyUpdate {
 public:
  explicit TallyUpdate(std::string_view userName) : userName_(userName) {}
  // Raises the count of a record with the caller's name; true when it did.
  bool take(UserTally& tally);
  // The record to append after the last one: the caller's first.
  std::optional<UserTally> added() const;
  std::int16_t timesBefore() const { return timesBefore_; }  // the count before this liner
  bool found() const { return found_; }                      // the caller already had a record

 private:
  base::CountedString<30> userName_;
  std::int16_t timesBefore_ = 0;
  bool found_ = false;
};

// Whether a save on a wall of this many records drops the oldest one.
inline bool dropsOldest(std::size_t records) {
  return records >= kWallKeeps;
}

// The name an anonymous liner is saved under.
inline constexpr std::string_view kAnonymousName = "Anonymous";

// The name a liner is saved under when it is not anonymous: the user name
// padded with blanks to at least 6 characters.
base::CountedString<30> paddedWallName(std::string_view userName);

// The door's line editor takes a liner of this many columns less the
// writer's user name, so that the wall's row fits the screen.
inline constexpr std::size_t kLinerInputColumns = 67;

// The longest liner a record of this wall name can hold when the door wrote
// it: a name padded to 6 stands for a shorter user name, and an anonymous
// liner for any writer's.
std::size_t longestLinerFor(std::string_view wallName);

}  // namespace wall
