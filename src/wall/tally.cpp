/*
 * Works out the counts, names and lengths for a new liner without touching a file itself;
 * TallyUpdate is shown the records one by one, and added() has its answer only after the last
 * take().
 */
#include "wall/tally.h"

#include <algorithm>

namespace wall {

std::int16_t plusOne(std::int16_t count) {
  return count == kMaxTally ? count : static_cast<std::int16_t>(count + 1);
}

bool TallyUpdate::take(UserTally& tally) {
  if (tally.name != userName_) return false;
  timesBefore_ = tally.count;
  found_ = true;
  tally.count = plusOne(tally.count);
  return true;
}

std::optional<UserTally> TallyUpdate::added() const {
  if (found_) return std::nullopt;
  return UserTally{userName_, 1};
}

base::CountedString<30> paddedWallName(std::string_view userName) {
  base::CountedString<30> name(userName);
  while (name.size() < 6) name.push_back(' ');
  return name;
}

std::size_t longestLinerFor(std::string_view wallName) {
  constexpr std::size_t kLinerField = 60;
  if (wallName == kAnonymousName) return kLinerField;
  // A 10-character name leaves 57 columns; a 6-character one leaves 61, cut to the field's 60.
  const std::size_t columns = wallName.size() < kLinerInputColumns ? kLinerInputColumns - wallName.size() : 0;
  return std::min(kLinerField, columns);
}

}  // namespace wall
