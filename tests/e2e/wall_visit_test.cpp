// The wall program from start to end in a board directory: what it writes
// to its data files and the bulletin, and what the local console shows.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>


#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/wall_board.h"
#include "e2e/wall_bulletin_recipe.h"
#include "support/cp437.h"

namespace wall_test {
namespace {

// The WallVisit fixture writes these by default, so its tests look for [NoBody] and [0], while
// tests that write an empty control file look for the bare words.
constexpr std::string_view kBrackets = "Bracketl=[\r\nBracketr=]\r\n";
const std::string kGoodbye = "\xfe Thanx For Using Just Another Neon Cartograph Quality Product!";

// The console's transcript is UTF-8; the texts here are CP437.
std::string utf8(std::string_view cp437) {
  // CP437 0xFE is one byte, but its square U+25A0 takes three in UTF-8, so an unconverted search
  // would miss it in the transcript.
  return test_support::cp437ToUtf8(cp437, test_support::Controls::kPassThrough);
}

// The result is a byte offset in the transcript, so comparing two of them tells which text came
// out first. A missing text gives npos, which is larger than every real offset.
std::size_t find(const std::string& transcript, std::string_view cp437) {
  return transcript.find(utf8(cp437));
}

bool contains(const std::string& transcript, std::string_view cp437) {
  return find(transcript, cp437) != std::string::npos;
}

// Each test starts with a caller Bobby, a control file and empty wall and tally files, so the
// program has nothing to create. A test that needs other contents writes them before its run.
class WallVisit : public testing::Test {
 protected:
  void SetUp() override {
    board.writeDrop("Bobby");
    board.writeControl(kBrackets);
    board.writeWall({});
    board.writeTallies({});
  }
  // EXPECT rather than ASSERT lets the result still reach the caller after a failure. Tests that
  // await another exit code call board.run themselves.
  test_support::ProgramResult run(std::string_view keys) {
    auto result = board.run(keys);
    EXPECT_TRUE(result.status.exited()) << result.out << result.err;
    EXPECT_EQ(result.status.code, 0) << result.out << result.err;
    return result;
  }
  WallBoard board;
};

TEST_F(WallVisit, FirstLinerOfANewCaller) {
  // Y answers the question, the first CR ends the liner, and the second takes the default No at
  // the anonymous prompt. The tally keeps the name as "Bobby", while the wall pads it to six
  // characters.
  const auto result = run("Yhello there\r\r");
  EXPECT_EQ(board.tallyFileBytesOnDisk(), tallyFileBytes({{"Bobby", 1}}));
  EXPECT_EQ(board.wallBytes(), wallFileBytes({{"Bobby ", "hello there", 1}}));
  EXPECT_TRUE(contains(result.out, " Yes"));
  EXPECT_TRUE(contains(result.out, "Save This Message Anonymous ? [y/N] No"));
  EXPECT_TRUE(contains(result.out, kGoodbye));
  EXPECT_FALSE(board.dir.exists("USERBACK.~~~"));
  EXPECT_FALSE(board.dir.exists("WALLBACK.~~~"));
}

TEST_F(WallVisit, AnonymousLinerCountsButShowsZero) {
  board.writeTallies({{"Other", 2}, {"Bobby", 4}});
  board.writeWall({{"Other ", "first", 2}});
  // The final y answers by itself with no CR after it. Bobby's tally still goes from 4 to 5,
  // though the wall entry carries neither his name nor his count.
  run("ysecret\ry");
  EXPECT_EQ(board.tallyFileBytesOnDisk(), tallyFileBytes({{"Other", 2}, {"Bobby", 5}}));
  EXPECT_EQ(board.wallBytes(), wallFileBytes({{"Other ", "first", 2}, {"Anonymous", "secret", 0}}));
}

TEST_F(WallVisit, CallerNamedAnonymousWhoAnswersNo) {
  board.writeDrop("Anonymous");
  // The answer is No and the tally reaches 1, yet the entry holds 0: the name Anonymous alone is
  // enough to bring the zero.
  run("Yme\rN");
  EXPECT_EQ(board.tallies(), (std::vector<Tally>{{"Anonymous", 1}}));
  EXPECT_EQ(board.wall(), (std::vector<Liner>{{"Anonymous", "me", 0}}));
}

TEST_F(WallVisit, ThreeLetterNameTakes64CharactersAndStores60) {
  board.writeDrop("Ann");
  // All 64 characters fit on the input line, but the entry keeps the 30 a's and 30 b's and loses
  // "cdef". Two different letters and a distinct tail show where the text was cut.
  const std::string typed = std::string(30, 'a') + std::string(30, 'b') + "cdef";  // 64
  run("Y" + typed + "XYZ\r\r");  // the 65th character on is not taken
  EXPECT_EQ(board.wall(), (std::vector<Liner>{{"Ann   ", typed.substr(0, 60), 1}}));
}

TEST_F(WallVisit, EmptyLineIsNotAccepted) {
  // The CR right after Y meets an empty line and must leave the editor open. Otherwise the wall
  // would get an empty liner instead of "kept".
  run("Y\r\rkept\r\r");
  EXPECT_EQ(board.wall(), (std::vector<Liner>{{"Bobby ", "kept", 1}}));
}

TEST_F(WallVisit, TallyAtItsLargestDoesNotWrap) {
  // 32767 is the largest signed 16-bit value; one more would wrap to -32768. The wall entry
  // carries the same capped number as the tally.
  board.writeTallies({{"Bobby", 32767}});
  run("Ymax\r\r");
  EXPECT_EQ(board.tallies(), (std::vector<Tally>{{"Bobby", 32767}}));
  EXPECT_EQ(board.wall(), (std::vector<Liner>{{"Bobby ", "max", 32767}}));
}

// A wall of ten grows to eleven. From eleven on, each new liner pushes out exactly one old one, so
// a file that already holds 15 stays at 15 and is not cut down to eleven.
TEST_F(WallVisit, WallGrowsToElevenThenDropsTheOldest) {
  struct Case {
    int before, after;
  };
  // This lives outside the loop because the tally file is not rewritten between the cases: Bobby's
  // three liners are numbered 1, 2 and 3.
  std::int16_t tally = 0;
  for (const Case c : {Case{10, 11}, Case{11, 11}, Case{15, 15}}) {
    std::vector<Liner> wall;
    for (int i = 0; i < c.before; ++i) wall.push_back({"Writer", "old" + std::to_string(i), i});
    board.writeWall(wall);
    run("Ynew\r\r");
    // With ten before, old0 to old9 all stay; with eleven or more the copy starts at old1, because
    // entry 0 is the oldest.
    std::vector<Liner> expected(wall.begin() + (c.before >= 11 ? 1 : 0), wall.end());
    expected.push_back({"Bobby ", "new", ++tally});
    EXPECT_EQ(board.wall().size(), static_cast<std::size_t>(c.after)) << c.before;
    EXPECT_EQ(board.wall(), expected) << c.before;
  }
  EXPECT_EQ(board.tallies(), (std::vector<Tally>{{"Bobby", 3}}));
}

TEST_F(WallVisit, NoAnswerLeavesEverythingAsItWas) {
  // The bulletin is switched on here to show that a visit without a new liner does not make one.
  board.writeControl("MakeBul=Y\r\nBulPath=BULL\r\n");
  board.writeWall({{"Writer", "old", 3}});
  board.writeTallies({{"Writer", 3}});
  const std::string wallBefore = board.wallBytes();
  const std::string talliesBefore = board.tallyFileBytesOnDisk();
  // Escape and a bare CR both count as No. In "xqN" the x and the q are passed over, and only the
  // N answers.
  for (const std::string keys : {"n", "\x1b", "\r", "xqN"}) {
    const auto result = run(keys);
    EXPECT_TRUE(contains(result.out, " No" + kGoodbye)) << result.out;
    EXPECT_TRUE(contains(result.out, kGoodbye));
    EXPECT_FALSE(contains(result.out, "Making The Bulletin"));
    EXPECT_EQ(board.wallBytes(), wallBefore);
    EXPECT_EQ(board.tallyFileBytesOnDisk(), talliesBefore);
    EXPECT_FALSE(board.dir.exists("BULL.ANS"));
    EXPECT_FALSE(board.dir.exists("BULL.ASC"));
  }
}

TEST_F(WallVisit, ScreenShowsFanaticWriterAndWallLines) {
  board.writeControl("Bracketl=<\r\nBracketr=>\r\nColor1=11\r\n");
  board.writeTallies({{"Ann", 3}, {"Bob", 5}, {"Cyd", 5}});
  board.writeWall({{"Ann   ", "hi there", 3}, {"Anonymous", std::string(60, 'z'), 0}});
  const auto result = run("N");
  // Bob and Cyd both have 5, and the one who comes first in the tally file is named.
  EXPECT_TRUE(contains(result.out, "Most Fanatic Writer : <Bob> With <5> Times!"));
  // The name is padded to six and the text filled with 0xFA: 67 - 6 - 8 = 53 of them after "hi
  // there". The count is filled on the left to five places with 'o', so 3 becomes "oooo3", and a
  // count of 0 shows no digit at all.
  EXPECT_TRUE(
      contains(result.out, "<Ann    \xed hi there" + std::string(67 - 6 - 8, '\xfa') + "><oooo3>"));
  EXPECT_TRUE(contains(result.out, "<Anonymous \xed " + std::string(60, 'z') + "><ooooo>"));
  EXPECT_TRUE(contains(result.out, "korvali v" KORVALI_VERSION));
}

TEST_F(WallVisit, EmptyTallyFileShowsNoBody) {
  const auto result = run("N");
  EXPECT_TRUE(contains(result.out, "Most Fanatic Writer : [NoBody] With [0] Times!"));
}

TEST(WallStart, MissingControlFileEndsBeforeAnything) {
  // The WallStart tests build the board by hand, since which files exist at the start is what they
  // are about. Here there is no control file, and the run must stop before it creates the data
  // files, still with exit code 0.
  WallBoard board;
  board.writeDrop("Bobby");
  const auto result = board.run("Y");
  EXPECT_EQ(result.status.code, 0);
  EXPECT_TRUE(contains(result.out, "\xfe Checking Files"));
  EXPECT_TRUE(contains(result.out,
                       "\xfe The Control File 'KORVALI.CTL' Is NOT Present, Please Correct Da "
                       "Problemo"));
  EXPECT_FALSE(contains(result.out, "creating"));
  EXPECT_FALSE(contains(result.out, "Most Fanatic"));
  EXPECT_FALSE(board.dir.exists("WALLREC.DAT"));
  EXPECT_FALSE(board.dir.exists("USERREC.DAT"));
}

TEST(WallStart, MissingDataFilesAreCreatedInOrder) {
  WallBoard board;
  board.writeDrop("Bobby");
  board.writeControl("");
  const auto result = board.run("N");
  EXPECT_EQ(result.status.code, 0);
  const auto wallMessage =
      find(result.out, "\xfe File 'WALLREC.DAT' is not found, creating a new one...");
  const auto userMessage =
      find(result.out, "\xfe File 'USERREC.DAT' is not found, creating a new one...");
  // Both must be found before the order is compared: a missing user message would be npos and pass
  // the "less than" check.
  ASSERT_NE(wallMessage, std::string::npos) << result.out;
  ASSERT_NE(userMessage, std::string::npos) << result.out;
  EXPECT_LT(wallMessage, userMessage);
  EXPECT_TRUE(
      contains(result.out, "\xfe File 'CUSTOM.ANS' is not found... Using Internal Design.. Hmpf"));
  EXPECT_TRUE(contains(result.out, "\xfe All Necessary Files Present..."));
  EXPECT_TRUE(board.dir.exists("WALLREC.DAT"));
  EXPECT_TRUE(board.dir.exists("USERREC.DAT"));
  EXPECT_EQ(board.wallBytes(), "");
  EXPECT_EQ(board.tallyFileBytesOnDisk(), "");
  // Empty brackets and colours: the bare texts.
  EXPECT_TRUE(contains(result.out, "Most Fanatic Writer : NoBody With 0 Times!"));
}

TEST(WallStart, DataFileThatCanBeNeitherOpenedNorCreatedEndsBeforeTheScreen) {
  for (const std::string name : {"WALLREC.DAT", "USERREC.DAT"}) {
    WallBoard board;
    board.writeDrop("Bobby");
    board.writeControl("");
    // A directory under the file's name defeats both opening and creating it, and does so for root
    // as well, so this test needs no permission changes.
    std::filesystem::create_directory(board.dir / name);  // there, but no file
    const auto result = board.run("N");
    EXPECT_EQ(result.status.code, 0) << name << result.out;
    EXPECT_TRUE(contains(result.out, "\xfe error in creating " + name)) << result.out;
    EXPECT_FALSE(contains(result.out, "All Necessary Files")) << name;
    EXPECT_FALSE(contains(result.out, "Most Fanatic")) << name;
  }
}

// The obstacle must be found at the start, before the caller has typed a liner that could not be
// saved. The program ends with code 5, the DOS number for access denied, and the wall stays empty.
TEST(WallStart, ATemporaryNameThatNoSaveCouldUseEndsBeforeTheScreen) {
  const bool root = ::geteuid() == 0;  // permissions do not stop root from writing
  struct Case {
    std::string name;
    bool directory;
    std::string cause;
  };
  for (const Case& c : {Case{"WALLBACK.~~~", true, "is a directory"},
                        Case{"USERBACK.~~~", true, "is a directory"},
                        Case{"WALLBACK.~~~", false, "is a read-only file"}}) {
    // Only the read-only case depends on permissions, so root still runs the two directory cases.
    if (!c.directory && root) continue;
    WallBoard board;
    board.writeDrop("Bobby");
    board.writeControl("");
    board.writeWall({});
    board.writeTallies({});
    if (c.directory) {
      std::filesystem::create_directory(board.dir / c.name);  // no save could make its file
    } else {
      board.dir.write(c.name, "");
      std::filesystem::permissions(board.dir / c.name, std::filesystem::perms::owner_read);
    }
    const auto result = board.run("Yhello\r\r");
    EXPECT_EQ(result.status.code, 5) << c.name << result.out;
    EXPECT_TRUE(contains(result.out, "\xfe " + c.name + " " + c.cause + ": a liner could not"))
        << result.out;
    EXPECT_FALSE(contains(result.out, "Most Fanatic")) << c.name;
    EXPECT_EQ(board.wallBytes(), "") << c.name;
  }
}

// Another node's save makes its temporary file and renames it away while
// this node starts: a file that was there a moment ago is not a read-only
// one, and the caller gets the wall.
TEST(WallStart, AnotherNodesTemporaryFileComingAndGoingIsNoObstacle) {
  WallBoard board;
  board.writeDrop("Bobby");
  board.writeControl("");
  board.writeWall({});
  board.writeTallies({});
  // The thread is declared after the board, so it is destroyed first: its destructor asks it to
  // stop and joins it while the directory is still there. Each rename replaces the previous
  // ELSEWHERE.DAT, so no files pile up.
  std::jthread otherNode([&](const std::stop_token& stop) {
    const std::string temporary = (board.dir / "WALLBACK.~~~").string();
    const std::string saved = (board.dir / "ELSEWHERE.DAT").string();
    while (!stop.stop_requested()) {
      const int fd = ::open(temporary.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
      ::rename(temporary.c_str(), saved.c_str());
    }
  });
  int refused = 0;
  // The clash depends on timing, hence up to 100 starts. The loop ends at the first refusal, so
  // the log holds one transcript.
  for (int start = 0; start < 100 && refused == 0; ++start) {
    const auto result = board.run("N");
    if (result.status.code != 0 || !contains(result.out, "Most Fanatic")) {
      ++refused;
      ADD_FAILURE() << "start " << start << " ended with " << result.status.code << "\n"
                    << result.out;
    }
  }
}

TEST(WallStart, AReadOnlyWallDirectoryEndsBeforeTheScreen) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from writing";
  WallBoard board;
  board.writeDrop("Bobby");
  board.writeControl("");
  board.writeWall({});
  board.writeTallies({});
  // Without write permission on the directory no new file can be made in it, even though the
  // existing data files stay writable themselves.
  std::filesystem::permissions(board.dir.path(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const auto result = board.run("Yhello\r\r");
  // The permission comes back before the checks, so the directory can be cleaned up whatever they
  // find.
  std::filesystem::permissions(board.dir.path(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(result.status.code, 5) << result.out;
  EXPECT_TRUE(contains(
      result.out, "\xfe Temporary files cannot be created in the wall's directory (DOS error 5)"))
      << result.out;
  EXPECT_FALSE(contains(result.out, "Most Fanatic"));
}

struct CustomCase {
  bool ansiFile, plainFile, ansiCaller;
  const char* shown;  // nullptr: neither file
  // True when the built-in design is expected, recognised by its top border: a corner, 77
  // horizontal lines and a corner, 79 characters in all.
  bool frames;
};

class WallCustomScreen : public testing::TestWithParam<CustomCase> {};

TEST_P(WallCustomScreen, PicksTheFormByTheCallersMode) {
  const CustomCase& c = GetParam();
  WallBoard board;
  board.writeDrop("Bobby", c.ansiCaller);
  board.writeControl("");
  board.writeWall({});
  board.writeTallies({});
  if (c.ansiFile) board.dir.write("CUSTOM.ANS", "ANSI-DESIGN\r\n");
  if (c.plainFile) board.dir.write("CUSTOM.ASC", "PLAIN-DESIGN\r\n");
  const auto result = board.run("N");
  EXPECT_EQ(result.status.code, 0);
  for (const char* design : {"ANSI-DESIGN", "PLAIN-DESIGN"}) {
    // Comparing two booleans checks both directions: the expected design must appear and the other
    // must not. The null test comes first because a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(contains(result.out, design), c.shown != nullptr && std::string(c.shown) == design)
        << design;
  }
  EXPECT_EQ(contains(result.out, "\xda" + std::string(77, '\xc4') + "\xbf"), c.frames);
}

// CUSTOM.ANS decides whether the built-in frame is drawn. With only that file, a plain caller gets
// neither a design nor a frame; with only CUSTOM.ASC, an ANSI caller gets the built-in screen
// rather than the plain design.
INSTANTIATE_TEST_SUITE_P(Cases, WallCustomScreen,
                         testing::Values(CustomCase{true, true, true, "ANSI-DESIGN", false},
                                         CustomCase{true, true, false, "PLAIN-DESIGN", false},
                                         CustomCase{true, false, false, nullptr, false},
                                         CustomCase{true, false, true, "ANSI-DESIGN", false},
                                         CustomCase{false, true, true, nullptr, true}));

TEST(WallBulletin, BothFilesAfterALiner) {
  WallBoard board;
  board.writeDrop("Dave");
  board.writeControl("MakeBul=Y\r\nBulPath=WALLTOP\r\n");
  board.writeWall({});
  board.writeTallies({{"A", 5}, {"B", 7}, {"C", 5}, {"A Name Of 25 Characters!!", 2}});
  const auto result = board.run("Yhi\r\r");
  EXPECT_EQ(result.status.code, 0);
  // The highest count comes first. A and C tie at 5, and C, the later one in the file, is placed
  // ahead. Dave's new liner puts him last with 1.
  const std::vector<Ranked> ranking = {
      {"B", 7}, {"C", 5}, {"A", 5}, {"A Name Of 25 Characters!!", 2}, {"Dave", 1}};
  EXPECT_EQ(board.dir.read("WALLTOP.ANS"), expectedBulletin(ranking, true, KORVALI_VERSION));
  EXPECT_EQ(board.dir.read("WALLTOP.ASC"), expectedBulletin(ranking, false, KORVALI_VERSION));
  const auto ansi = find(result.out, "\xfe Making The Bulletin Called WALLTOP.ANS");
  const auto plain = find(result.out, "\xfe Making The Bulletin Called WALLTOP.ASC");
  ASSERT_NE(ansi, std::string::npos) << result.out;
  ASSERT_NE(plain, std::string::npos);
  // The caller sees the goodbye before the bulletins are made. Were the goodbye missing, its npos
  // would fail this check.
  EXPECT_LT(find(result.out, kGoodbye), ansi);
  EXPECT_LT(ansi, plain);
}

// The liner is saved before the bulletin fails; the report names the
// bulletin and the setting that would give its drive a directory.
TEST(WallBulletin, ADriveLetterWithNoDirectoryNamesTheFileAndTheSettingToMake) {
  WallBoard board;
  board.writeDrop("Dave");
  board.writeControl("MakeBul=Y\r\nBulPath=Q:\\BULLS\\WALLTOP\r\n");
  board.writeWall({});
  board.writeTallies({});
  const auto result = board.run("Yhi\r\r");
  // The exit code repeats the runtime error number. The .ANS bulletin is made first, so it is the
  // one named in the report.
  EXPECT_EQ(result.status.code, 3);
  EXPECT_NE(result.err.find("Runtime error 3\nQ:\\BULLS\\WALLTOP.ANS: drive Q: stands for no "
                            "directory: set DOOR_DRIVE_Q (or --drive-q=)\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(board.wall(), (std::vector<Liner>{{"Dave  ", "hi", 1}}));
}

TEST(WallBulletin, PathWithATrailingBlankOrNoPath) {
  // The blank at the end belongs to the name, giving "TOP .ANS". With no BulPath line the stem is
  // empty and the files are just ".ANS" and ".ASC".
  for (const auto& [line, stem] :
       std::vector<std::pair<std::string, std::string>>{{"BulPath=TOP \r\n", "TOP "}, {"", ""}}) {
    WallBoard board;
    board.writeDrop("Dave");
    board.writeControl("MakeBul=Y\r\n" + line);
    board.writeWall({});
    board.writeTallies({});
    EXPECT_EQ(board.run("Yhi\r\r").status.code, 0);
    EXPECT_EQ(board.dir.read(stem + ".ANS"),
              expectedBulletin({{"Dave", 1}}, true, KORVALI_VERSION));
    EXPECT_EQ(board.dir.read(stem + ".ASC"),
              expectedBulletin({{"Dave", 1}}, false, KORVALI_VERSION));
  }
}

}  // namespace
}  // namespace wall_test
