/*
 * Runs the built korvali-drop program and checks its exit code, its printed text and the two
 * binary records it writes, whose file names end in the node number. The load helper copies a
 * file's bytes into the door's own record classes, so the tests compare named fields rather than
 * offsets. Tests that touch files each have their own temporary directory, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/session/drop_record.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using door::session::BbsConfig;
using door::session::DropRecord;
using test_support::runProgram;
using test_support::TempDir;

std::filesystem::path tool() {
  return test_support::builtProgram("tools/korvali-drop/korvali-drop");
}

// A wrong size is reported but does not stop the test. The min keeps the copy inside both buffers,
// so a short file leaves the end of the record as its constructor made it.
template <typename Record>
Record load(const TempDir& dir, std::string_view name) {
  const std::string bytes = dir.read(name);
  EXPECT_EQ(bytes.size(), Record::kSize) << name;
  Record r;
  std::copy_n(bytes.begin(), std::min(bytes.size(), Record::kSize), r.image().begin());
  return r;
}

TEST(KorvaliDrop, WritesTheGivenFieldsAndZeroElsewhere) {
  TempDir dir;
  const auto result =
      runProgram(tool(), {"--dir=" + dir.path().string(), "--node=3", "--name=J\xc3\xb6rg",
                          "--second-name=Grey", "--comment=Hello", "--minutes=-5", "--no-ansi",
                          "--remote", "--com=2", "--lines=50", "--access=110",
                          "--colours=0,1,2,3,128,143", "--irq=5", "--base=0x2e8"});
  ASSERT_EQ(result.status.code, 0) << result.err;

  const DropRecord drop = load<DropRecord>(dir, "PCEDOOR.DA3");
  EXPECT_EQ(drop.userName().str(), "J\x94rg");  // CP437
  EXPECT_EQ(drop.userSecondName().str(), "Grey");
  EXPECT_EQ(drop.userComment().str(), "Hello");
  EXPECT_EQ(drop.minutesLeft(), -5);
  EXPECT_FALSE(drop.ansiFlag());
  EXPECT_FALSE(drop.localFlag());
  EXPECT_EQ(drop.comPort(), 2);
  EXPECT_EQ(drop.screenLines(), 50);
  EXPECT_EQ(drop.accessLevel(), 110);
  // The image comparison covers the bytes no getter above looks at: a field that is not set here
  // must equal that of a fresh record, both flags included.
  DropRecord expected;
  expected.setUserName("J\x94rg");
  expected.setUserSecondName("Grey");
  expected.setUserComment("Hello");
  expected.setMinutesLeft(-5);
  expected.setComPort(2);
  expected.setScreenLines(50);
  expected.setAccessLevel(110);
  EXPECT_EQ(drop.image(), expected.image());

  const BbsConfig config = load<BbsConfig>(dir, "EXPRESS.CF3");
  // The colours are PC text attributes, whose red and blue bits are swapped against ANSI: 1 gives
  // 34 and 3 gives 36. Bit 128 is blink and bit 8 is bright, so 143 = 128 + 8 + 7 becomes 5;1;37.
  EXPECT_EQ(config.themeColour1().str(), "\x1b[0;30m");
  EXPECT_EQ(config.themeColour2().str(), "\x1b[0;34m");
  EXPECT_EQ(config.themeColour3().str(), "\x1b[0;32m");
  EXPECT_EQ(config.themeColour4().str(), "\x1b[0;36m");
  EXPECT_EQ(config.chatSysopColour().str(), "\x1b[5;30m");
  EXPECT_EQ(config.chatUserColour().str(), "\x1b[5;1;37m");
  EXPECT_EQ(config.portIrq(), 5);
  EXPECT_EQ(config.portBase(), 0x2e8);
  EXPECT_EQ(config.screensDir().str(), "");
}

TEST(KorvaliDrop, DefaultsAreALocalSysopWithTheDoorsColours) {
  TempDir dir;
  // Without --dir the files land in the working directory, which is the fourth argument here.
  ASSERT_EQ(runProgram(tool(), {}, {}, dir.path()).status.code, 0);
  const DropRecord drop = load<DropRecord>(dir, "PCEDOOR.DA0");
  EXPECT_EQ(drop.userName().str(), "Sysop");
  EXPECT_TRUE(drop.localFlag());
  EXPECT_TRUE(drop.ansiFlag());
  const BbsConfig config = load<BbsConfig>(dir, "EXPRESS.CF0");
  EXPECT_EQ(config.themeColour2().str(), "\x1b[0;1;34m");
  EXPECT_EQ(config.chatUserColour().str(), "\x1b[0;1;36m");
}

TEST(KorvaliDrop, DumpShowsTheFields) {
  TempDir dir;
  const std::string at = "--dir=" + dir.path().string();
  // 744 is 0x2e8 in decimal; the dump below must show it in hex.
  ASSERT_EQ(runProgram(tool(), {at, "--name=Ann", "--minutes=17", "--base=744"}).status.code, 0);
  // A board may leave a longer file; only the first record is read.
  dir.write("PCEDOOR.DA0", dir.read("PCEDOOR.DA0") + "tail");
  const auto result = runProgram(tool(), {at, "--dump"});
  ASSERT_EQ(result.status.code, 0) << result.err;
  EXPECT_NE(result.out.find("userName          \"Ann\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("minutesLeft       17"), std::string::npos);
  // The record's 742 bytes and the four of "tail" make 746.
  EXPECT_NE(result.out.find("(746 bytes, first 742 used)"), std::string::npos);
  EXPECT_NE(result.out.find("themeColour1      \"\\x1b[0;37m\""), std::string::npos);
  EXPECT_NE(result.out.find("portBase          0x2e8"), std::string::npos);

  // A failed read exits with 1, apart from the 2 that bad options give.
  EXPECT_EQ(runProgram(tool(), {"--dir=" + (dir.path() / "none").string(), "--dump"}).status.code,
            1);
}

TEST(KorvaliDrop, BadOptionsExitWithTwo) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--minutes=40000"},
                                             {"--com=9"},
                                             {"--node=12"},
                                             {"--colours=1,2"},
                                             {"--name=" + std::string(31, 'n')},
                                             {"--bogus"},
                                             {"stray"},
                                             {"--name=\xe2\x82\xac"},
                                             {"--ansi=1"}}) {
    SCOPED_TRACE(args.front());
    const auto result = runProgram(tool(), args, {}, dir.path());
    EXPECT_EQ(result.status.code, 2);
    EXPECT_NE(result.err.find("korvali-drop: "), std::string::npos);
  }
  // All nine runs share this directory, so the default node's file would show if a refused run had
  // written it.
  EXPECT_FALSE(dir.exists("PCEDOOR.DA0"));
}

TEST(KorvaliDrop, Help) {
  const auto result = runProgram(tool(), {"--help"});
  EXPECT_EQ(result.status.code, 0);
  // Searching backwards from position 0 can match only at the start of the output.
  EXPECT_EQ(result.out.rfind("Usage: korvali-drop", 0), 0u);
}

}  // namespace
