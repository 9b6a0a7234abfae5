// korvali-wall run as the sysop runs it, on a wall directory that doors
// are writing to at the same time.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "e2e/wall_board.h"
#include "support/process.h"

namespace {

using test_support::runProgram;
using wall_test::Liner;
using wall_test::Tally;
using wall_test::WallBoard;

std::filesystem::path tool() {
  return test_support::builtProgram("tools/korvali-wall/korvali-wall");
}

// The arguments come in by value, so --dir can go in front without touching the caller's list; in
// the case tables args[0] is still the command when a failure is printed. The input is what
// "import -" reads, and a run gets at most 20 seconds.
test_support::ProgramResult wallTool(const WallBoard& board, std::vector<std::string> args,
                                     std::string_view input = {}) {
  args.insert(args.begin(), "--dir=" + board.dir.path().string());
  return runProgram(tool(), args, {}, {}, input, test_support::Milliseconds(20000));
}

// Each test gets a fresh board with two liners and three tallies. Carl has a tally but no liner,
// so output taken from the wrong file shows. Names on the wall carry their padding ("Other "),
// names in the tallies do not ("Other").
class KorvaliWall : public testing::Test {
 protected:
  void SetUp() override {
    board.writeControl("Bracketl=[\r\nBracketr=]\r\nBulPath=TOP\r\n");
    board.writeWall({{"Other ", "first liner", 3}, {"Bobby ", "second, with \"quotes\"", 1}});
    board.writeTallies({{"Other", 3}, {"Bobby", 1}, {"Carl", 5}});
  }
  WallBoard board;
};

TEST_F(KorvaliWall, ListTallyAndExportShowTheFiles) {
  const auto list = wallTool(board, {"list"});
  ASSERT_EQ(list.status.code, 0) << list.err;
  EXPECT_NE(list.out.find(" 1  Other "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(" 2  Bobby "), std::string::npos);
  EXPECT_NE(list.out.find("2 liners"), std::string::npos);

  // The tally goes from the highest count down, not in file order: Carl with 5 was written last
  // and comes first, and --top=2 cuts off Bobby. The name column is 30 wide, so Carl is followed
  // by 26 spaces and Other by 25.
  const auto tally = wallTool(board, {"tally", "--top=2"});
  EXPECT_EQ(tally.out, std::string(" 1  Carl") + std::string(26, ' ') + "  5\n" + " 2  Other" +
                           std::string(25, ' ') + "  3\n");

  // Rows end in CR LF and the name keeps its padding space. Only the field with a comma and quotes
  // is quoted, with its inner quotes doubled; "first liner" goes out bare.
  const auto csv = wallTool(board, {"export", "--csv"});
  EXPECT_EQ(csv.out,
            "index,name,liner,times\r\n1,Other ,first liner,3\r\n"
            "2,Bobby ,\"second, with \"\"quotes\"\"\",1\r\n");
}

TEST_F(KorvaliWall, BulletinIsWrittenOnRequest) {
  const auto r = wallTool(board, {"bulletin"});
  ASSERT_EQ(r.status.code, 0) << r.err;
  const std::string plain = board.dir.read("TOP.ASC");
  EXPECT_NE(plain.find("TOP WALL WRITERS BULLETIN"), std::string::npos);
  // Carl's 5 must come before Other's 3, so the bulletin is sorted by count too.
  EXPECT_LT(plain.find("Carl"), plain.find("Other"));
  EXPECT_FALSE(board.dir.read("TOP.ANS").empty());

  // Without a BulPath the names are the bare extensions, as the door's.
  board.writeControl("MakeBul=Y\r\n");
  const auto bare = wallTool(board, {"bulletin"});
  EXPECT_EQ(bare.out, "wrote .ANS and .ASC (KORVALI.CTL names no BulPath)\n");
  EXPECT_TRUE(board.dir.exists(".ASC"));
}

TEST_F(KorvaliWall, ErrorsSayWhatIsWrongAndChangeNothing) {
  // The raw bytes are kept, not the parsed liners, so a change that reads back the same would show
  // as well.
  const std::string before = board.wallBytes();
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string message;
  };
  // Exit code 1 stands for a well-formed request that cannot be carried out, 2 for a command line
  // that is wrong in itself. The import row is one character over the limit of 60.
  const std::vector<Case> cases{
      {{"delete", "3"}, "", 1, "there is no liner 3: the wall holds 2"},
      {{"delete", "1", "--match=nope"}, "", 1, "which does not hold \"nope\""},
      {{"delete", "x"}, "", 2, "delete wants a number"},
      {{"import", "-"},
       "[{\"name\":\"a\",\"liner\":\"" + std::string(61, 'y') + "\"}]",
       1,
       "a liner longer than 60 characters; the wall is unchanged"},
      {{"export"}, "", 2, "export wants --json or --csv"},
      {{"list", "--top=3"}, "", 2, "--top does not go with list"},
      {{"frob"}, "", 2, "unknown command 'frob'"},
  };
  for (const Case& c : cases) {
    const auto r = wallTool(board, c.args, c.input);
    EXPECT_EQ(r.status.code, c.code) << c.args[0] << ": " << r.err;
    // The message is looked for anywhere in the error output, so the text around it may change
    // without breaking the test.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // One comparison after the loop covers all the cases: a refused command that wrote anything
  // would leave different bytes here.
  EXPECT_EQ(board.wallBytes(), before);

  test_support::TempDir empty;
  for (const std::string command : {"list", "export"}) {
    std::vector<std::string> args{"--dir=" + empty.path().string(), command};
    // A bare export is refused with 2, as in the cases above, so it is given a format here to get
    // as far as the missing files.
    if (command == "export") args.push_back("--html");
    const auto none = runProgram(tool(), args, {}, {}, {});
    EXPECT_EQ(none.status.code, 1) << command;
    EXPECT_NE(none.err.find("no WALLREC.DAT or KORVALI.CTL here"), std::string::npos) << none.err;
  }
}

// A wall set up for the door that no caller has written to yet: empty,
// and an import gives it its first liners.
TEST(KorvaliWallFresh, ListsNothingAndAnImportSeedsIt) {
  WallBoard board;
  // The control file alone makes this a wall: the same commands end with 1 in a directory that has
  // neither file.
  board.writeControl("Bracketl=[\r\n");
  const auto list = wallTool(board, {"list"});
  EXPECT_EQ(list.status.code, 0) << list.err;
  EXPECT_EQ(list.out, "0 liners\n");
  EXPECT_EQ(wallTool(board, {"tally"}).status.code, 0);
  // With no liners the header row is still written, so a reader of the CSV finds its columns.
  EXPECT_EQ(wallTool(board, {"export", "--csv"}).out, "index,name,liner,times\r\n");
  const auto page = wallTool(board, {"export", "--html", "--tally"});
  EXPECT_EQ(page.status.code, 0) << page.err;
  EXPECT_NE(page.out.find("NoBody"), std::string::npos);
  const auto gone = wallTool(board, {"delete", "1"});
  EXPECT_EQ(gone.status.code, 1);
  EXPECT_NE(gone.err.find("there is no liner 1: the wall holds 0"), std::string::npos) << gone.err;

  const auto seeded =
      wallTool(board, {"import", "-"}, "[{\"name\":\"Sysop \",\"liner\":\"welcome\",\"times\":1}]");
  EXPECT_EQ(seeded.status.code, 0) << seeded.err;
  EXPECT_EQ(board.wall(), (std::vector<Liner>{{"Sysop ", "welcome", 1}}));
  // The number takes two columns and two spaces follow it, so the seeded liner is listed as number
  // 1.
  EXPECT_EQ(wallTool(board, {"list"}).out.substr(0, 4), " 1  ");
}

// What a door can write imports again, to the edges of its fields; what
// no door could write (a row past the screen's end) is refused; onto a
// full wall the oldest make room and the wall keeps its eleven.
TEST_F(KorvaliWall, ImportTakesWhatADoorWritesAndKeepsElevenOnAFullWall) {
  const std::string name30(30, 'N');
  struct Case {
    std::string name, liner;
    int times;
    int code;
    std::string said;
  };
  // Name and liner share 67 characters: 30 + 37 and 7 + 60 fit, 30 + 38 and 8 + 60 do not.
  // Anonymous with 60 makes 69 and is still taken, so that name is outside the sum. The counts
  // -32768 and 32767 are the ends of a signed 16-bit field.
  const std::vector<Case> cases{
      {name30, std::string(37, 'l'), -32768, 0, "added 1 liner"},
      {name30, std::string(38, 'l'), 1, 1,
       "a liner longer than 37 characters after a name of 30 (the door takes no more)"},
      {"Anonymous", std::string(60, 'a'), 0, 0, "added 1 liner"},
      {"Seven77", std::string(60, 's'), 32767, 0, "added 1 liner"},
      {"Eight888", std::string(60, 'e'), 1, 1, "longer than 59 characters after a name of 8"},
  };
  for (const Case& c : cases) {
    const std::string json = "[{\"name\":\"" + c.name + "\",\"liner\":\"" + c.liner +
                             "\",\"times\":" + std::to_string(c.times) + "}]";
    const auto r = wallTool(board, {"import", "-"}, json);
    EXPECT_EQ(r.status.code, c.code) << c.name << r.err;
    // Success is reported on standard output and a refusal on the error output; joining the two
    // lets one check serve both kinds of case.
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.name << r.out << r.err;
  }
  // Two liners from SetUp and the three accepted imports make five. Imports join at the end, so
  // index 2 is the first of them, with its lowest count unchanged.
  EXPECT_EQ(board.wall().size(), 5u);
  EXPECT_EQ(board.wall()[2], (Liner{name30, std::string(37, 'l'), -32768}));

  std::vector<Liner> full;
  for (int i = 0; i < 11; ++i) full.push_back({"Old   ", "old " + std::to_string(i), i});
  board.writeWall(full);
  std::string json = "[";
  for (int i = 0; i < 3; ++i) {
    json += std::string(i ? "," : "") + "{\"name\":\"New   \",\"liner\":\"new " +
            std::to_string(i) + "\",\"times\":" + std::to_string(i) + "}";
  }
  // Eleven old liners and three new ones make 14, so old 0, old 1 and old 2 have to go.
  const auto r = wallTool(board, {"import", "-"}, json + "]");
  EXPECT_EQ(r.status.code, 0) << r.err;
  EXPECT_EQ(r.out, "added 3 liners; the oldest 3 made room\n");
  // The same import a second time finds its liners on the wall, adds none and pushes nothing off.
  // What stays is old 3 to old 10, then new 0 to new 2.
  const auto again = wallTool(board, {"import", "-"}, json + "]");
  EXPECT_EQ(again.out, "added 0 liners (3 were on the wall already)\n");
  std::vector<Liner> expected(full.begin() + 3, full.end());
  for (int i = 0; i < 3; ++i) expected.push_back({"New   ", "new " + std::to_string(i), i});
  EXPECT_EQ(board.wall(), expected);
}

// While a door saves liner after liner, the sysop lists, exports, deletes
// the oldest liner and imports the export again, over and over: every
// liner, the door's and the sysop's, is on the wall at the end, once.
TEST_F(KorvaliWall, RoundTripsWhileADoorSavesLosesNothing) {
  // The two liners from SetUp and these five make seven. Above nine the wall would pass its eleven
  // and drop the oldest, and the check that nothing is lost could no longer hold.
  constexpr int kDoorLiners = 5;
  board.writeDrop("Dora");
  // The flag is written by the door's thread and read by the loop below, hence atomic. doorCodes
  // is a plain vector, so it may be read only after the join.
  std::atomic<bool> doorDone = false;
  std::vector<int> doorCodes;
  std::thread door([&] {
    for (int i = 0; i < kDoorLiners; ++i) {
      // The liner kept is "door liner 0" and so on; the Y before it and the return and n after it
      // are the rest of the door's input.
      doorCodes.push_back(board.run("Ydoor liner " + std::to_string(i) + "\rn").status.code);
    }
    doorDone = true;
  });
  int rounds = 0;
  // At least three rounds are run, even if the door has finished before the first one ends.
  while (!doorDone || rounds < 3) {
    ASSERT_EQ(wallTool(board, {"list"}).status.code, 0);
    // The export must come before the delete, because it holds the only copy of the liner about to
    // go. The import then skips what is still on the wall and puts the deleted one back at the
    // end: A B becomes B, then B A.
    const auto exported = wallTool(board, {"export", "--json"});
    ASSERT_EQ(exported.status.code, 0) << exported.err;
    const auto deleted = wallTool(board, {"delete", "1"});
    ASSERT_EQ(deleted.status.code, 0) << deleted.err;
    const auto imported = wallTool(board, {"import", "-"}, exported.out);
    ASSERT_EQ(imported.status.code, 0) << imported.err;
    ++rounds;
  }
  door.join();
  // Comparing whole vectors checks the number of calls as well as their codes.
  EXPECT_EQ(doorCodes, std::vector<int>(kDoorLiners, 0));

  std::vector<Liner> expected{{"Other ", "first liner", 3},
                              {"Bobby ", "second, with \"quotes\"", 1}};
  // Dora's count grows with each save, so her liners carry 1 to 5.
  for (int i = 0; i < kDoorLiners; ++i) {
    expected.push_back({"Dora  ", "door liner " + std::to_string(i), i + 1});
  }
  // The rounds move liners from the front to the end, so the final order depends on timing. Both
  // lists are sorted by text, which differs for every liner; one lost or doubled still makes them
  // unequal.
  std::vector<Liner> wall = board.wall();
  const auto order = [](const Liner& a, const Liner& b) { return a.liner < b.liner; };
  std::sort(wall.begin(), wall.end(), order);
  std::sort(expected.begin(), expected.end(), order);
  EXPECT_EQ(wall, expected);
  // Other and Bobby keep 3 and 1 however often their liners were imported again: an import does
  // not count as writing. Only the door's five saves are added, under Dora.
  EXPECT_EQ(board.tallies(),
            (std::vector<Tally>{{"Other", 3}, {"Bobby", 1}, {"Carl", 5}, {"Dora", kDoorLiners}}));
}

}  // namespace
