/*
 * Checks how a caller's tally is raised, when the wall drops its oldest record and how short names
 * are padded. TallyUpdate sees the old records one at a time, raises those that match, and
 * afterwards supplies a record to append if none did.
 */
#include <gtest/gtest.h>

#include <vector>

#include "wall/tally.h"

namespace wall {
namespace {

// The new file's records, as the rewrite copies them through the update.
struct Updated {
  std::vector<UserTally> tallies;
  std::int16_t timesBefore;
  bool found;
};

// added() comes after the loop because only then is it known that no record matched.
Updated update(std::vector<UserTally> tallies, std::string_view name) {
  TallyUpdate u(name);
  for (UserTally& t : tallies) u.take(t);
  if (const auto added = u.added()) tallies.push_back(*added);
  return {tallies, u.timesBefore(), u.found()};
}

TEST(UpdateTallies, NewCallerGetsARecordAtTheEnd) {
  const Updated u = update({{"Ann", 3}}, "Bob");
  EXPECT_FALSE(u.found);
  EXPECT_EQ(u.timesBefore, 0);
  ASSERT_EQ(u.tallies.size(), 2u);
  EXPECT_EQ(u.tallies[0].count, 3);
  EXPECT_EQ(u.tallies[1].name.view(), "Bob");
  EXPECT_EQ(u.tallies[1].count, 1);
}

TEST(UpdateTallies, NamesMatchByteForByte) {
  // Case and a trailing blank both make a different name, so only the third record changes.
  const Updated u = update({{"bob", 7}, {"Bob ", 8}, {"Bob", 4}}, "Bob");
  EXPECT_TRUE(u.found);
  EXPECT_EQ(u.timesBefore, 4);
  ASSERT_EQ(u.tallies.size(), 3u);
  EXPECT_EQ(u.tallies[0].count, 7);
  EXPECT_EQ(u.tallies[1].count, 8);
  EXPECT_EQ(u.tallies[2].count, 5);
}

TEST(UpdateTallies, DuplicatesAllCountTheLastGivesTheTimes) {
  // Both "Bob" records go up by one, while timesBefore keeps the later one's old value, 9.
  const Updated u = update({{"Bob", 2}, {"Ann", 1}, {"Bob", 9}}, "Bob");
  EXPECT_EQ(u.timesBefore, 9);
  EXPECT_EQ(u.tallies[0].count, 3);
  EXPECT_EQ(u.tallies[2].count, 10);
}

TEST(UpdateTallies, TheLargestCountStaysThere) {
  // 32767 is the largest 16-bit count; adding one must not wrap to a negative number.
  const Updated u = update({{"Bob", 32767}}, "Bob");
  EXPECT_EQ(u.tallies[0].count, 32767);
  EXPECT_EQ(u.timesBefore, 32767);
  EXPECT_EQ(plusOne(u.timesBefore), 32767);
  EXPECT_EQ(plusOne(-1), 0);
}

TEST(DropsOldest, OnlyFromElevenRecordsOn) {
  // The limit is tested on the count before the new record is added.
  EXPECT_FALSE(dropsOldest(0));
  EXPECT_FALSE(dropsOldest(10));
  EXPECT_TRUE(dropsOldest(11));
  EXPECT_TRUE(dropsOldest(15));
}

TEST(PaddedWallName, ShortNamesArePaddedToSix) {
  EXPECT_EQ(paddedWallName("").view(), "      ");
  EXPECT_EQ(paddedWallName("Bob").view(), "Bob   ");
  EXPECT_EQ(paddedWallName("Sixsix").view(), "Sixsix");
  // Six is a minimum, not a limit: longer names are not cut.
  EXPECT_EQ(paddedWallName("Longer Name").view(), "Longer Name");
}

}  // namespace
}  // namespace wall
