#include <gtest/gtest.h>

#include <vector>

#include "wall/tally.h"

namespace wall {
namespace {

TEST(UpdateTallies, NewCallerGetsARecordAtTheEnd) {
  const std::vector<UserTally> before = {{"Ann", 3}};
  const TallyUpdate u = updateTallies(before, "Bob");
  EXPECT_FALSE(u.found);
  EXPECT_EQ(u.timesBefore, 0);
  ASSERT_EQ(u.tallies.size(), 2u);
  EXPECT_EQ(u.tallies[0].count, 3);
  EXPECT_EQ(u.tallies[1].name.view(), "Bob");
  EXPECT_EQ(u.tallies[1].count, 1);
}

TEST(UpdateTallies, NamesMatchByteForByte) {
  const std::vector<UserTally> before = {{"bob", 7}, {"Bob ", 8}, {"Bob", 4}};
  const TallyUpdate u = updateTallies(before, "Bob");
  EXPECT_TRUE(u.found);
  EXPECT_EQ(u.timesBefore, 4);
  ASSERT_EQ(u.tallies.size(), 3u);
  EXPECT_EQ(u.tallies[0].count, 7);
  EXPECT_EQ(u.tallies[1].count, 8);
  EXPECT_EQ(u.tallies[2].count, 5);
}

TEST(UpdateTallies, DuplicatesAllCountTheLastGivesTheTimes) {
  const std::vector<UserTally> before = {{"Bob", 2}, {"Ann", 1}, {"Bob", 9}};
  const TallyUpdate u = updateTallies(before, "Bob");
  EXPECT_EQ(u.timesBefore, 9);
  EXPECT_EQ(u.tallies[0].count, 3);
  EXPECT_EQ(u.tallies[2].count, 10);
}

TEST(UpdateTallies, TheLargestCountStaysThere) {
  const std::vector<UserTally> before = {{"Bob", 32767}};
  const TallyUpdate u = updateTallies(before, "Bob");
  EXPECT_EQ(u.tallies[0].count, 32767);
  EXPECT_EQ(u.timesBefore, 32767);
  EXPECT_EQ(plusOne(u.timesBefore), 32767);
  EXPECT_EQ(plusOne(-1), 0);
}

std::vector<WallRecord> wallOf(int n) {
  std::vector<WallRecord> wall;
  for (int i = 0; i < n; ++i) wall.push_back({"W", base::CountedString<60>(std::to_string(i)), 1});
  return wall;
}

TEST(AppendLiner, GrowsToElevenThenDropsOnlyTheOldest) {
  const WallRecord fresh{"New   ", "new", 1};
  struct Case {
    int before, after;
    const char* first;
  };
  for (const Case& c :
       {Case{0, 1, "new"}, Case{10, 11, "0"}, Case{11, 11, "1"}, Case{15, 15, "1"}}) {
    const auto next = appendLiner(wallOf(c.before), fresh);
    ASSERT_EQ(next.size(), static_cast<std::size_t>(c.after)) << c.before;
    EXPECT_EQ(next.front().liner.view(), c.first) << c.before;
    EXPECT_EQ(next.back().liner.view(), "new") << c.before;
  }
}

TEST(PaddedWallName, ShortNamesArePaddedToSix) {
  EXPECT_EQ(paddedWallName("").view(), "      ");
  EXPECT_EQ(paddedWallName("Bob").view(), "Bob   ");
  EXPECT_EQ(paddedWallName("Sixsix").view(), "Sixsix");
  EXPECT_EQ(paddedWallName("Longer Name").view(), "Longer Name");
}

}  // namespace
}  // namespace wall
