/*
 * Pins down, byte for byte, the text the wall shows: frame rows, dot filling, counts, whole wall
 * lines, the most-active-writer line and the prompts. Settings are passed in as a value, so a test
 * can use coloured(), where brackets and colour codes show in the result, or an empty
 * ControlSettings, where only the built-in text and fixed codes remain. Wall lines build on the
 * smaller pieces, so a change to the dots or the count format also shows up in the WallLine tests.
 * FanaticPick is the one piece with state: it is fed tallies one by one and then asked for its
 * name and count.
 */
#include <gtest/gtest.h>

#include <string>

#include "wall/render_text.h"

namespace wall {
namespace {

// The three colours differ, so an expected string also shows which setting was used at each place.
ControlSettings coloured() {
  ControlSettings s;
  s.leftBracket = "[";
  s.rightBracket = "]";
  s.colour1 = "|11";
  s.colour2 = "|08";
  s.colour3 = "|03";
  return s;
}

TEST(Frame, LinesAre79ColumnsOfBoxParts) {
  for (const std::string& line : {frameTop(), frameMiddle(), frameBottom(), framePrompt()}) {
    EXPECT_EQ(line.size(), 79u);
  }
  EXPECT_EQ(frameTop(), "\xda" + std::string(77, '\xc4') + "\xbf");
  EXPECT_EQ(frameBottom(), "\xc0" + std::string(77, '\xc4') + "\xd9");
  EXPECT_EQ(frameMiddle(), "\xb3" + std::string(77, ' ') + "\xb3");
  // The question goes to column 10: the 61 blanks between the brackets.
  EXPECT_EQ(framePrompt().substr(0, 9), "\xb3       [");
  EXPECT_EQ(framePrompt().substr(9, 61), std::string(61, ' '));
  EXPECT_EQ(framePrompt().substr(70), "]       \xb3");
}

TEST(FillDots, DotsOnlyForAPositiveCount) {
  const ControlSettings s = coloured();
  // The third colour is written even when no dot follows, so a count of 0 or -2 still ends in
  // "|03".
  EXPECT_EQ(fillDots("hey", 3, s), "hey|03\xfa\xfa\xfa");
  EXPECT_EQ(fillDots("hey", 1, s), "hey|03\xfa");  // exactly one fits
  EXPECT_EQ(fillDots("hey", 0, s), "hey|03");
  EXPECT_EQ(fillDots("hey", -2, s), "hey|03");
}

TEST(FormatWallCount, EmptyPlacesAndZeroDigitsAreO) {
  const ControlSettings s = coloured();
  struct Case {
    std::int16_t value;
    const char* text;
  };
  // The field is five wide. Unused places are "o" in the third colour and the number follows in
  // the first: 105 gives "oo", then "1o5". Zero has no digits of its own, so no first colour
  // appears. -32768 needs six characters and is not cut.
  for (const Case& c :
       {Case{0, "|03ooooo"}, Case{12, "|03ooo|1112"}, Case{105, "|03oo|111o5"},
        Case{30000, "|03|113oooo"}, Case{32767, "|03|1132767"}, Case{-5, "|03ooo|11-5"},
        Case{-32768, "|03|11-32768"}, Case{10, "|03ooo|111o"}}) {
    EXPECT_EQ(formatWallCount(c.value, s), c.text) << c.value;
  }
}

TEST(WallLine, PiecesInOrderWithDotsTo67Columns) {
  // The dots fill what name and liner leave of 67: 6 and 5 characters leave 56. Separator and
  // colour codes are not counted.
  const WallRecord r{"Bob   ", "hello", 12};
  EXPECT_EQ(wallLine(r, coloured()), "|08[|11Bob   |08 \xed |11hello|03" +
                                         std::string(67 - 6 - 5, '\xfa') +
                                         "|08][|11|03ooo|1112|08]");
}

TEST(WallLine, WithoutSettingsOnlyTheTextRemains) {
  const WallRecord r{"Anonymous", base::CountedString<60>(std::string(60, 'x')), 0};
  // 67 - 9 - 60 is negative: no dots.
  EXPECT_EQ(wallLine(r, ControlSettings{}), "Anonymous \xed " + std::string(60, 'x') + "ooooo");
  // The boundary case: 7 and 60 characters use up exactly 67, so the dot count is zero.
  const WallRecord seven{"Seven77", base::CountedString<60>(std::string(60, 'y')), 3};
  EXPECT_EQ(wallLine(seven, ControlSettings{}), "Seven77 \xed " + std::string(60, 'y') + "oooo3");
}

TEST(WallLine, ControlBytesInNameAndLinerShowAsPlaceholdersColourCodesWork) {
  // A name from a drop file with a screen clear, a bell and a line end; a
  // liner with a colour code and DEL.
  const WallRecord r{"\x1b[2J\a\r\n", "|12hi\x7f", 1};
  // One "?" replaces one control byte, so lengths do not change. The three bytes of "|12" count as
  // liner text: 67 - 7 - 6 gives 54 dots.
  EXPECT_EQ(wallLine(r, ControlSettings{}),
            "?[2J??? \xed |12hi?" + std::string(67 - 7 - 6, '\xfa') + "oooo1");
}

TEST(FanaticPick, HighestStrictlyPositiveCountEarliestOnATie) {
  // With no positive count the pick keeps its starting values, which are what the line then shows.
  FanaticPick none;
  none.consider({"Zero", 0});
  none.consider({"Minus", -3});
  EXPECT_FALSE(none.chosen());
  EXPECT_EQ(none.name(), "NoBody");
  EXPECT_EQ(none.count(), 0);

  FanaticPick pick;
  for (const UserTally& t : {UserTally{"A", 2}, UserTally{"B", 5}, UserTally{"C", 5}}) {
    pick.consider(t);
  }
  EXPECT_EQ(pick.name(), "B");
  EXPECT_EQ(pick.count(), 5);
}

TEST(FanaticLine, BracketsAndColoursAroundNameAndCount) {
  // The count is plain decimal here, without the "o" digits of the wall: "|110" is the colour
  // "|11" followed by "0".
  EXPECT_EQ(fanaticLine("NoBody", 0, coloured()),
            "|15Most Fanatic Writer : |08[|11NoBody|08]|15 With |08[|110|08]|15 Times!");
  EXPECT_EQ(fanaticLine("Ann", 42, ControlSettings{}),
            "|15Most Fanatic Writer : Ann|15 With 42|15 Times!");
  EXPECT_EQ(fanaticLine("A\x1b[2J\x07", 1, ControlSettings{}),
            "|15Most Fanatic Writer : A?[2J?|15 With 1|15 Times!");
}

TEST(Prompts, QuestionAnonymityGoodbye) {
  const ControlSettings s = coloured();
  EXPECT_EQ(questionText(s), "|15Do You Want To Add A Liner? |08[|15y/N|08]|15 :");
  EXPECT_EQ(anonymityQuestionText(s), "|15Save This Message Anonymous ? |08[|11y/N|08]|11");
  EXPECT_EQ(goodbyeText(s),
            "|03\xfe|11 Thanx For Using Just Another Neon Cartograph Quality Product!");
  // The version macro must be a string literal, since it is joined to the banner at compile time.
  EXPECT_EQ(bannerText(), "|15korvali |07v" KORVALI_VERSION);
}

}  // namespace
}  // namespace wall
