/*
 * Runs both passes over the command line against tables of word lists, then checks the directory
 * helper and the fixed start-up texts. The first pass yields node digit, drop directory and help;
 * the second yields the time limit and the on/off switches. Both read the same words, so the
 * tables also give a pass switches that belong to the other and expect no error. Values read
 * before an error are expected to stay in the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/core/command_line.h"

namespace door::core {
namespace {

using Words = std::vector<std::string>;

// One row: the words and everything the pass must report for them. An empty optional is an
// expectation too: the pass must leave that value unset.
struct FirstCase {
  Words words;
  StartupError error;
  bool help;
  std::optional<char> node;
  std::optional<std::string> dropDir;
};

class FirstPassTable : public ::testing::TestWithParam<FirstCase> {};

TEST_P(FirstPassTable, ReadsNodePathAndHelp) {
  const FirstCase& c = GetParam();
  const FirstPass pass = readFirstPass(c.words);
  EXPECT_EQ(pass.error, c.error);
  EXPECT_EQ(pass.showHelp, c.help);
  EXPECT_EQ(pass.nodeDigit, c.node);
  // The pass holds the directory in a type of its own, so the text is compared through str(). The
  // ASSERT ends the test before an empty optional could be dereferenced.
  if (c.dropDir) {
    ASSERT_TRUE(pass.dropDir.has_value());
    EXPECT_EQ(pass.dropDir->str(), *c.dropDir);
  } else {
    EXPECT_FALSE(pass.dropDir.has_value());
  }
}

constexpr auto kOk = StartupError::kNone;
constexpr auto kBad = StartupError::kBadArgument;
constexpr auto kBadNode = StartupError::kBadNode;

// Order matters in the rows with several words. In "X", "/?" the bad word ends the pass, so help
// stays false; in "/N5", "/Nx", "/?" the digit 5 survives the later error. "/P:" is an empty path
// and becomes a lone separator, whereas "/P" without a colon is a bad argument.
INSTANTIATE_TEST_SUITE_P(
    Switches, FirstPassTable,
    ::testing::Values(
        FirstCase{{}, kOk, false, {}, {}}, FirstCase{{"/N:3"}, kOk, false, '3', {}},
        FirstCase{{"/N3"}, kOk, false, '3', {}}, FirstCase{{"-N3"}, kOk, false, '3', {}},
        FirstCase{{"/n:3"}, kOk, false, '3', {}}, FirstCase{{"-n3"}, kOk, false, '3', {}},
        FirstCase{{"/N12"}, kOk, false, '2', {}},  // the last character counts
        FirstCase{{"/N0"}, kOk, false, '0', {}},
        FirstCase{{"/N9"}, kOk, false, '9', {}},  // the ends
        FirstCase{{"/N3", "/N4"}, kOk, false, '4', {}}, FirstCase{{"/N"}, kBadNode, false, {}, {}},
        FirstCase{{"/Nx"}, kBadNode, false, {}, {}},
        FirstCase{{"/P:D:\\DROP"}, kOk, false, {}, "D:\\DROP\\"},
        FirstCase{{"/PD:\\DROP"}, kOk, false, {}, "D:\\DROP\\"},
        FirstCase{{"-pD:\\DROP\\"}, kOk, false, {}, "D:\\DROP\\"},
        FirstCase{{"/P:"}, kOk, false, {}, "\\"}, FirstCase{{"/P"}, kBad, false, {}, {}},
        FirstCase{{"/X"}, kOk, false, {}, {}},
        FirstCase{{"/T:abc", "/A"}, kOk, false, {}, {}},  // second-pass switches
        FirstCase{{"X"}, kBad, false, {}, {}}, FirstCase{{"/"}, kBad, false, {}, {}},
        FirstCase{{""}, kBad, false, {}, {}}, FirstCase{{"/X", "/?"}, kOk, true, {}, {}},
        FirstCase{{"X", "/?"}, kBad, false, {}, {}},
        FirstCase{{"-?", "X"}, kOk, true, {}, {}},  // nothing after the help is read
        FirstCase{{"/N5", "/Nx", "/?"}, kBadNode, false, '5', {}},
        // Long options are host settings, never switches.
        FirstCase{{"--com1=tcp:localhost:23", "--", "--N7", "/N5"}, kOk, false, '5', {}}));

// Like FirstCase, but timeLimit can be set alongside an error: "/T5", "X" reports kBadArgument and
// still keeps 5.
struct SecondCase {
  Words words;
  StartupError error;
  std::optional<std::int16_t> timeLimit;
};

class SecondPassTimeTable : public ::testing::TestWithParam<SecondCase> {};

TEST_P(SecondPassTimeTable, ReadsTimeLimit) {
  const SecondCase& c = GetParam();
  const SecondPass pass = readSecondPass(c.words);
  EXPECT_EQ(pass.error, c.error);
  EXPECT_EQ(pass.timeLimit, c.timeLimit);
  // The report for this error names the switch at fault, so the pass has to hand over its name as
  // well.
  if (c.error == StartupError::kBadNumber) {
    EXPECT_EQ(pass.errorParameter, "/T");
  }
}

// The cut to 8 bits comes before the limit of 60. 300 is 0x12C, its low byte 0x2C is 44, and 44 is
// under the limit; limiting first would give 60. A number too large to parse, such as 99999999999,
// is an error and is not cut.
INSTANTIATE_TEST_SUITE_P(
    Switches, SecondPassTimeTable,
    ::testing::Values(
        SecondCase{{"/T:90"}, kOk, 60}, SecondCase{{"/T:45"}, kOk, 45},
        SecondCase{{"/t45"}, kOk, 45}, SecondCase{{"/T300"}, kOk, 44},  // low 8 bits of 300
        SecondCase{{"/T:0"}, kOk, 0}, SecondCase{{"/T:-1"}, kOk, 60},   // 255 after the cut
        SecondCase{{"/T:30", "/T:20"}, kOk, 20},
        SecondCase{{"/T:abc"}, StartupError::kBadNumber, {}},
        SecondCase{{"/T:"}, StartupError::kBadNumber, {}},
        SecondCase{{"/T:12x"}, StartupError::kBadNumber, {}},
        SecondCase{{"/T:99999999999"}, StartupError::kBadNumber, {}}, SecondCase{{"/T"}, kBad, {}},
        SecondCase{{"/N12", "/P:", "/?", "/X"}, kOk, {}},  // first-pass and unknown letters
        SecondCase{{"--time=5", "/T5"}, kOk, 5}, SecondCase{{"/T5", "X"}, kBad, 5}));

// The words mix both switch characters and both letter cases. The second list has none of the five
// letters, which shows that the flags start out false.
TEST(SecondPass, FlagSwitchesInEitherCase) {
  const SecondPass pass = readSecondPass(Words{"/a", "-C", "/d", "-L", "/q"});
  EXPECT_EQ(pass.error, kOk);
  EXPECT_TRUE(pass.noAnsi);
  EXPECT_TRUE(pass.noCarrierCheck);
  EXPECT_TRUE(pass.noDirectVideo);
  EXPECT_TRUE(pass.localMode);
  EXPECT_TRUE(pass.quietMode);

  const SecondPass none = readSecondPass(Words{"/N1"});
  EXPECT_FALSE(none.noAnsi || none.noCarrierCheck || none.noDirectVideo || none.localMode ||
               none.quietMode);
}

// The flag decides what an empty path becomes: nothing, or a lone separator as for "/P:". A path
// that already ends in either kind of slash gets no second one.
TEST(DirectoryPrefix, EndsWithOneSeparatorAndFits) {
  EXPECT_EQ(directoryPrefix("C:\\BBS", false).str(), "C:\\BBS\\");
  EXPECT_EQ(directoryPrefix("C:\\BBS\\", false).str(), "C:\\BBS\\");
  EXPECT_EQ(directoryPrefix("/srv/board/", false).str(), "/srv/board/");
  EXPECT_EQ(directoryPrefix("", false).str(), "");
  EXPECT_EQ(directoryPrefix("", true).str(), "\\");

  // The result holds at most 79 characters, and the separator has priority over the path: 100
  // letters are cut to 78 to leave room for it. 78 letters plus their own separator fit exactly.
  const Directory longDir = directoryPrefix(std::string(100, 'D'), false);
  EXPECT_EQ(longDir.size(), 79u);
  EXPECT_EQ(longDir.back(), '\\');
  EXPECT_EQ(directoryPrefix(std::string(78, 'D') + "\\", false).size(), 79u);
}

TEST(StartupTexts, HelpScreenLineByLine) {
  // The last line fills an 80-column row: a space, 15 rule characters, 48 of text, 15 rule
  // characters and a space.
  const std::string rule(15, '\xc4');
  const std::vector<std::string> expected = {
      "",
      " Valid Command Line Switches For All Doors Written With DoRVaN Version 2.2",
      "",
      " Syntax: -|/ SWITCH [:] (VALUE)     ie. -N1 or /N:1",
      "",
      " -A  Force No ANSI Color switch",
      " -C  Force No Carrier Checking switch",
      " -D  Force No Direct Screen Writes switch",
      " -L  Force Local Mode switch",
      " -N  Node Number switch",
      " -P  User Defined Path to Dropfile switch",
      " -Q  Local Quiet Mode switch",
      " -T  Time Limit Override switch",
      " -?  This Help Screen switch",
      "",
      " " + rule + "[DoRVaN / Code By ToRNiX - Your Ticket To Ride!]" + rule + " ",
  };
  const std::vector<std::string> lines = helpScreenLines("2.2");
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(lines.back().size(), 80u);
}

TEST(StartupTexts, ErrorReports) {
  // The three reports differ in their second line alone, so the lines around it are written once
  // here.
  const auto report = [](const std::string& second) {
    return std::vector<std::string>{"Abnormal Termination Of Program:", second, "",
                                    "Use /? Or -? For Help With Command Line Switches...", ""};
  };
  EXPECT_EQ(startupErrorLines(StartupError::kBadArgument, ""),
            report("ERROR #2, Unknown or incorrect argument on command line."));
  EXPECT_EQ(startupErrorLines(StartupError::kBadNumber, "/T"),
            report("ERROR #3, Invalid or missing value in /T:n. 'n' should be a number."));
  EXPECT_EQ(startupErrorLines(StartupError::kBadNode, ""),
            report("ERROR #4, Invalid or missing value in /N:n. 'n' should be 0..9"));
}

}  // namespace
}  // namespace door::core
