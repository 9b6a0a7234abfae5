/*
 * Checks the top writers' bulletin from the ranking up to the finished file. Tallies are inserted
 * one by one into a ranking of thirty slots numbered from 1, and the file is then drawn from those
 * slots in a colour and a plain mode. The number and name fields are tested alone first, and the
 * whole files are compared with a separately built recipe.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/wall_bulletin_recipe.h"
#include "wall/bulletin_text.h"

namespace wall {
namespace {

// Splits at CR LF and drops the line ends. Text after the last CR LF is not returned but fails the
// check below: "a\r\nb" stops at 3 of 4 bytes.
std::vector<std::string> linesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t end = file.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(at, file.size()) << "every line ends in CR LF";
  return lines;
}

TEST(BulletinRanking, LaterRecordWinsATieAndZerosFillInReverse) {
  // A new tally goes in front of the first slot whose count is not higher. C with 5 therefore
  // passes A with 5, and Z2 passes Z1. Unused slots have an empty name and count 0, so a tally of
  // zero still finds a place.
  BulletinRanking r;
  for (const UserTally& t : {UserTally{"A", 5}, UserTally{"B", 7}, UserTally{"C", 5},
                             UserTally{"Z1", 0}, UserTally{"Z2", 0}}) {
    r.insert(t);
  }
  EXPECT_EQ(r.slot(1).name.view(), "B");
  EXPECT_EQ(r.slot(2).name.view(), "C");
  EXPECT_EQ(r.slot(3).name.view(), "A");
  EXPECT_EQ(r.slot(4).name.view(), "Z2");
  EXPECT_EQ(r.slot(5).name.view(), "Z1");
  EXPECT_TRUE(r.slot(6).name.empty());
  EXPECT_EQ(r.slot(30).count, 0);
}

TEST(BulletinRanking, OnlyThirtyAreKept) {
  // Counting up, each tally enters at slot 1 and pushes the others down, until the 31st pushes out
  // the 1.
  BulletinRanking r;
  for (int i = 1; i <= 31; ++i)
    r.insert({base::CountedString<30>(std::to_string(i)), static_cast<std::int16_t>(i)});
  EXPECT_EQ(r.slot(1).count, 31);
  EXPECT_EQ(r.slot(30).count, 2);  // 1 fell out
  BulletinRanking low;
  for (int i = 31; i >= 1; --i)
    low.insert({base::CountedString<30>(std::to_string(i)), static_cast<std::int16_t>(i)});
  EXPECT_EQ(low.slot(30).count, 2);  // 1 came last and found no slot
  // Lower than every kept count, so the full ranking stays as it is.
  low.insert({"neg", -1});
  EXPECT_EQ(low.slot(30).count, 2);
}

TEST(FormatBulletinNumber, BothModes) {
  struct Case {
    const char* digits;
    std::size_t width;
    const char* ansi;
    const char* plain;
  };
  // Places left of the number are filled with "o" in dark grey: "42" in five places gives "ooo42".
  // A lone "0" is drawn as filling only. Bold is set once, so the colour change after the filling
  // is just 36, while a number without filling needs 1;36. "-12345" is longer than its field and
  // is not cut.
  for (const Case& c :
       {Case{"0", 5, "\x1b[1;30mooooo", "ooooo"}, Case{"0", 2, "\x1b[1;30moo", "oo"},
        Case{"3", 2, "\x1b[1;30mo\x1b[36m3", "o3"}, Case{"12", 2, "\x1b[1;36m12", "12"},
        Case{"42", 5, "\x1b[1;30mooo\x1b[36m42", "ooo42"},
        Case{"105", 5, "\x1b[1;30moo\x1b[36m105", "oo105"},
        Case{"32767", 5, "\x1b[1;36m32767", "32767"},
        Case{"-12345", 5, "\x1b[1;36m-12345", "-12345"}}) {
    EXPECT_EQ(formatBulletinNumber(c.digits, c.width, BulletinMode::kAnsi), c.ansi) << c.digits;
    EXPECT_EQ(formatBulletinNumber(c.digits, c.width, BulletinMode::kPlain), c.plain) << c.digits;
  }
}

TEST(BulletinNameField, CutToTwentyAndDotted) {
  EXPECT_EQ(bulletinNameField("", BulletinMode::kPlain), std::string(20, '\xfa'));
  EXPECT_EQ(bulletinNameField("", BulletinMode::kAnsi), "\x1b[1;30m" + std::string(20, '\xfa'));
  EXPECT_EQ(bulletinNameField("Ann", BulletinMode::kPlain), "Ann" + std::string(17, '\xfa'));
  const std::string long25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  EXPECT_EQ(bulletinNameField(long25, BulletinMode::kPlain), long25.substr(0, 20));
  // A name that fills the field leaves no dots to draw, but the switch to the dot colour is still
  // sent.
  EXPECT_EQ(bulletinNameField(long25, BulletinMode::kAnsi), long25.substr(0, 20) + "\x1b[1;30m");
  // A stored name's control bytes reach the board's callers as placeholders.
  EXPECT_EQ(bulletinNameField("\x1b[2J\a\r\n\x7f", BulletinMode::kPlain),
            "?[2J????" + std::string(12, '\xfa'));
}

TEST(BulletinFile, PlainWidthsAsDrawn) {
  BulletinRanking r;
  r.insert({"Somebody", 9});
  const auto lines = linesOf(bulletinFile(r, BulletinMode::kPlain));
  ASSERT_EQ(lines.size(), 23u);
  // The indexes start at 0, and the failure message adds 1 to give the line of the file.
  for (std::size_t i : {1u, 2u, 3u, 20u, 21u, 22u}) EXPECT_EQ(lines[i].size(), 79u) << i + 1;
  for (std::size_t i = 5; i < 20; ++i) EXPECT_EQ(lines[i].size(), 77u) << i + 1;
  EXPECT_EQ(lines[21].substr(0, 4), "\xb3 \xb3\xb3");
  EXPECT_NE(lines[21].find("korvali v" KORVALI_VERSION), std::string::npos);
}

TEST(BulletinFile, BothFilesMatchTheirRecipes) {
  BulletinRanking r;
  std::vector<wall_test::Ranked> expected;
  // Covers a tie, a zero and a 25-character name that the field cuts to 20. The expected order is
  // written out by hand, so a ranking error cannot hide in both files.
  const std::vector<UserTally> tallies = {
      {"Ann", 5}, {"Bob", 7}, {"Cyd", 5}, {"A Twenty Five Chars Name!", 10}, {"Zed", 0}};
  for (const UserTally& t : tallies) r.insert(t);
  expected = {{"A Twenty Five Chars Name!", 10}, {"Bob", 7}, {"Cyd", 5}, {"Ann", 5}, {"Zed", 0}};
  EXPECT_EQ(bulletinFile(r, BulletinMode::kAnsi),
            wall_test::expectedBulletin(expected, true, KORVALI_VERSION));
  EXPECT_EQ(bulletinFile(r, BulletinMode::kPlain),
            wall_test::expectedBulletin(expected, false, KORVALI_VERSION));
}

}  // namespace
}  // namespace wall
