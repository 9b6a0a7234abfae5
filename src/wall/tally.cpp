#include "wall/tally.h"

namespace wall {

std::int16_t plusOne(std::int16_t count) {
  return count == kMaxTally ? count : static_cast<std::int16_t>(count + 1);
}

TallyUpdate updateTallies(std::span<const UserTally> tallies, std::string_view userName) {
  TallyUpdate update;
  update.tallies.reserve(tallies.size() + 1);
  for (const UserTally& t : tallies) {
    UserTally copy = t;
    if (t.name == userName) {
      update.timesBefore = t.count;
      update.found = true;
      copy.count = plusOne(t.count);
    }
    update.tallies.push_back(copy);
  }
  if (!update.found) update.tallies.push_back(UserTally{userName, 1});
  return update;
}

std::vector<WallRecord> appendLiner(std::span<const WallRecord> wall, const WallRecord& record) {
  const std::size_t drop = wall.size() >= kWallKeeps ? 1 : 0;
  std::vector<WallRecord> next(wall.begin() + static_cast<std::ptrdiff_t>(drop), wall.end());
  next.push_back(record);
  return next;
}

base::CountedString<30> paddedWallName(std::string_view userName) {
  base::CountedString<30> name(userName);
  while (name.size() < 6) name.push_back(' ');
  return name;
}

}  // namespace wall
