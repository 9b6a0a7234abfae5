// The wall with a remote caller on the serial line: the caller's terminal
// is a pty or a socket handed to the door as a board hands it over.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/remote_line.h"
#include "e2e/wall_board.h"
#include "support/temp_dir.h"
#include "support/terminal_program.h"

namespace wall_test {
namespace {

using test_support::Milliseconds;
using test_support::TerminalOptions;
using test_support::TerminalProgram;

// Plays a caller at the far end of the door's serial line. Each test prepares a board directory,
// starts korvali with a pty or socket as descriptor 3, and names that descriptor in a DOOR_COM
// variable. It waits for a prompt to appear on the emulated screen before typing, so that keys are
// not sent ahead of the door. Afterwards it checks the exit code, the bytes received and the wall
// and tally records on disk.
constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";
// A year back, far enough that a file given this time and then written again is easy to tell from
// an untouched one.
const std::filesystem::file_time_type kLongAgo =
    std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
constexpr std::string_view kGoodbye = "Thanx For Using Just Another Neon Cartograph Quality";

class RemoteCaller : public testing::Test {
 protected:
  void SetUp() override { remote_test::prepareRemoteBoard(board); }

  // The descriptor in the line setting must be the one given in lineDescriptor, or the door would
  // look for its caller in the wrong place.
  std::unique_ptr<TerminalProgram> start(test_support::LineKind kind, std::string line = "fd:3") {
    TerminalOptions o;
    o.env = {"PCEXPRESS", "DOOR_COM1=" + line};
    o.cwd = board.dir.path();
    o.line = kind;
    o.lineDescriptor = 3;
    return std::make_unique<TerminalProgram>(test_support::builtProgram("src/app/korvali"), o);
  }

  // Gives the first matching row, counted from 0, or -1 when the text is not on the screen;
  // callers therefore test for 0 or more.
  int rowOf(const TerminalProgram& p, std::string_view text) {
    for (int r = 0; r < 25; ++r) {
      if (p.screenText(r).find(text) != std::string::npos) return r;
    }
    return -1;
  }

  WallBoard board;
};

TEST_F(RemoteCaller, CallerOnAPtyAddsALiner) {
  auto door = start(test_support::LineKind::kPty);
  ASSERT_TRUE(door->waitForText(std::string(kQuestion), Milliseconds(10000)))
      << door->errorOutput();
  const int fanatic = rowOf(*door, "Most Fanatic Writer");
  const int question = rowOf(*door, std::string(kQuestion));
  const int wall = rowOf(*door, "first liner");
  EXPECT_GE(wall, 0);
  // From top to bottom the screen has the wall, the most fanatic writer and the question.
  EXPECT_GT(fanatic, wall);
  EXPECT_GT(question, fanatic);
  EXPECT_NE(door->screenText(fanatic).find("Other"), std::string::npos);
  ASSERT_TRUE(door->sendKeys("Y"));
  ASSERT_TRUE(door->sendKeys("from afar\r"));
  // The message is a lambda called on the spot, and it runs only on failure, to show the whole
  // screen as it stood.
  ASSERT_TRUE(door->waitForText("Anonymous", Milliseconds(5000))) << [&] {
    std::string all;
    for (int r = 0; r < 25; ++r) all += door->screenText(r) + "\n";
    return all;
  }();
  ASSERT_TRUE(door->sendKeys("n"));
  const auto status = door->waitExit(Milliseconds(10000));
  EXPECT_EQ(status.code, 0) << door->errorOutput();
  // The goodbye is looked for in the raw bytes as well as on the screen, since the screen shows
  // only what is left at the end.
  EXPECT_NE(door->received().find(kGoodbye), std::string::npos);
  EXPECT_GE(rowOf(*door, "Thanx For Using"), 0);
  EXPECT_EQ(board.tallies(), (std::vector<Tally>{{"Other", 3}, {"Bobby", 1}}));
  EXPECT_EQ(board.wall(),
            (std::vector<Liner>{{"Other ", "first liner", 3}, {"Bobby ", "from afar", 1}}));
}

TEST_F(RemoteCaller, ControlBytesInAStoredNameReachALaterCallerAsPlaceholders) {
  // A drop file's name that would clear the screen, ring and break lines.
  const std::string evil = "Ev\x1b[2J\a\r\nil";
  WallBoard first;
  first.writeDrop(evil);
  first.writeControl("");
  first.writeWall({});
  first.writeTallies({});
  // The name is stored by a real visit on a board of its own, and the two record files are then
  // copied to the remote caller's board.
  ASSERT_EQ(first.run("Ymy liner\r\r").status.code, 0);
  // The records keep the bytes.
  EXPECT_EQ(first.wall(), (std::vector<Liner>{{evil, "my liner", 1}}));
  EXPECT_EQ(first.tallies(), (std::vector<Tally>{{evil, 1}}));
  board.dir.write("WALLREC.DAT", first.wallBytes());
  board.dir.write("USERREC.DAT", first.tallyFileBytesOnDisk());

  auto door = start(test_support::LineKind::kPty);
  ASSERT_TRUE(door->waitForText(std::string(kQuestion), Milliseconds(10000)))
      << door->errorOutput();
  // Each control byte becomes one question mark: ESC gives the one before "[2J", and BEL, CR and
  // LF give the three after it. Printable characters stay.
  EXPECT_GE(rowOf(*door, "Most Fanatic Writer : [Ev?[2J???il]"), 0);
  EXPECT_GE(rowOf(*door, "[Ev?[2J???il \u03c6 my liner"), 0);
  ASSERT_TRUE(door->sendKeys("n"));
  EXPECT_EQ(door->waitExit(Milliseconds(10000)).code, 0) << door->errorOutput();
  const std::string& sent = door->received();
  EXPECT_NE(sent.find("Ev?[2J???il"), std::string::npos);  // on the wall and as most fanatic
  // The bell is part of the search so that a clear-screen the door sends for itself does not count
  // as a leak from the name.
  EXPECT_EQ(sent.find("\x1b[2J\a"), std::string::npos);
  EXPECT_EQ(sent.find('\a'), std::string::npos);
}

TEST_F(RemoteCaller, TelnetCallerOnASocket) {
  auto door = start(test_support::LineKind::kSocketPair, "fd:3,telnet");
  ASSERT_TRUE(door->waitForText(std::string(kQuestion), Milliseconds(10000)))
      << door->errorOutput();
  // Telnet's opening offers: IAC WILL ECHO, then IAC WILL SUPPRESS-GO-AHEAD. They must come before
  // any text.
  EXPECT_EQ(door->received().substr(0, 6), "\xff\xfb\x01\xff\xfb\x03");
  // The caller's client negotiates and ends lines with CR LF.
  ASSERT_TRUE(
      door->sendKeys("\xff\xfd\x01\xff\xfb\x1f"
                     "Y"));
  // CR LF has to count as one Enter; the stored liner is checked below to be free of stray
  // characters.
  ASSERT_TRUE(door->sendKeys("telnet liner\r\n"));
  ASSERT_TRUE(door->waitForText("Anonymous", Milliseconds(5000)));
  ASSERT_TRUE(door->sendKeys("n"));
  const auto status = door->waitExit(Milliseconds(10000));
  EXPECT_EQ(status.code, 0) << door->errorOutput();
  // The client offered its window size with WILL NAWS, and the door must decline it.
  EXPECT_NE(door->received().find("\xff\xfe\x1f"), std::string::npos);  // DONT NAWS
  EXPECT_EQ(board.wall().back(), (Liner{"Bobby ", "telnet liner", 1}));
}

TEST_F(RemoteCaller, HangingUpAtEachPromptEndsWithCarrierLost) {
  struct Case {
    const char* keys;
    const char* prompt;
  };
  // One case for each place the door waits: at the question, while the liner is typed, and after
  // the liner is complete but before the visit is finished.
  for (const Case c : {Case{"", "Do You Want To Add A Liner?"}, Case{"Y", "["},
                       Case{"Yhalf a liner\r", "Anonymous"}}) {
    // Each round begins with a fresh board, because the hang-up before it wrote the drop file
    // again.
    SetUp();
    const std::string wallBefore = board.wallBytes();
    const std::string talliesBefore = board.tallyFileBytesOnDisk();
    const std::string dropBefore = board.dir.read("PCEDOOR.DA0");
    auto door = start(test_support::LineKind::kPty);
    ASSERT_TRUE(door->waitForText(std::string(kQuestion), Milliseconds(10000)));
    ASSERT_TRUE(door->sendKeys(c.keys));
    ASSERT_TRUE(door->waitForText(c.prompt, Milliseconds(5000))) << c.keys;
    door->pump(Milliseconds(200));
    // Dated back after the door has started and before the hang-up, so a newer time afterwards can
    // only come from the door's way out.
    std::filesystem::last_write_time(board.dir / "PCEDOOR.DA0", kLongAgo);
    const auto hungUp = std::chrono::steady_clock::now();
    door->hangUp();
    // Looked at before reaping: nothing of the door may still run.
    ASSERT_TRUE(remote_test::endedWithin(door->process(), Milliseconds(5000))) << c.keys;
    const auto took = std::chrono::steady_clock::now() - hungUp;
    // The whole process group is checked, so a helper process left running would be found even
    // though the door itself has ended.
    EXPECT_EQ(remote_test::runningMembersOfGroup(door->process().pid()), std::vector<int>{})
        << c.keys;
    const auto status = door->waitExit(Milliseconds(5000));
    EXPECT_EQ(status.code, 99) << c.keys << door->errorOutput();
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << c.keys;
    // Even a liner already ended with Enter is not saved when the line drops at the question after
    // it.
    EXPECT_EQ(board.wallBytes(), wallBefore) << c.keys;
    EXPECT_EQ(board.tallyFileBytesOnDisk(), talliesBefore) << c.keys;
    // Written back: the same record, the file touched again.
    EXPECT_EQ(board.dir.read("PCEDOOR.DA0").size(), dropBefore.size()) << c.keys;
    EXPECT_GT(std::filesystem::last_write_time(board.dir / "PCEDOOR.DA0"),
              kLongAgo + std::chrono::hours(1))
        << c.keys;
  }
}

// The drop file in a directory of its own (-P) and no board configuration
// anywhere: the caller on the line COM1 was given still gets the wall, and
// hanging up still ends the call.
TEST_F(RemoteCaller, RemoteDropWithoutConfigurationOnAPortWithALine) {
  test_support::TempDir drops;
  // Copied before the original is removed, so that the only drop file left is the one in the
  // separate directory.
  drops.write("PCEDOOR.DA0", board.dir.read("PCEDOOR.DA0"));
  std::filesystem::remove(board.dir / "PCEDOOR.DA0");
  std::filesystem::remove(board.dir / "EXPRESS.CF0");
  TerminalOptions o;
  o.args = {"/P:" + drops.path().string()};
  o.env = {"PCEXPRESS", "DOOR_COM1=fd:3"};
  o.cwd = board.dir.path();
  o.line = test_support::LineKind::kPty;
  o.lineDescriptor = 3;
  TerminalProgram door(test_support::builtProgram("src/app/korvali"), o);
  ASSERT_TRUE(door.waitForText(std::string(kQuestion), Milliseconds(10000))) << door.errorOutput();
  door.hangUp();
  ASSERT_TRUE(remote_test::endedWithin(door.process(), Milliseconds(5000)));
  EXPECT_EQ(door.waitExit(Milliseconds(5000)).code, 99) << door.errorOutput();
  // The door wrote back to the directory it was pointed to, and the record still has its full
  // size.
  EXPECT_EQ(drops.read("PCEDOOR.DA0").size(), 742u);
}

// The board names where the caller's card sits; on COM3 and COM4 port
// creation looks at the machine's standard place, and the card is there.
TEST_F(RemoteCaller, BoardGivenAddressAndIrqOnCom3AndCom4CarryAVisit) {
  for (const int com : {3, 4}) {
    SCOPED_TRACE(com);
    std::string drop = board.dir.read("PCEDOOR.DA0");
    // The port is stored as a plain number, byte value 3 or 4, not as the digit character.
    drop[344] = static_cast<char>(com);
    board.dir.write("PCEDOOR.DA0", drop);
    // The full 10521 bytes are needed, as a shorter configuration is refused at the start.
    std::string config(10521, '\0');
    config[10227] = 5;     // IRQ
    config[10228] = 0x00;  // base 0x2A00, little-endian
    config[10229] = 0x2A;
    board.dir.write("EXPRESS.CF0", config);
    TerminalOptions o;
    o.env = {"PCEXPRESS", "DOOR_COM" + std::to_string(com) + "=fd:3"};
    o.cwd = board.dir.path();
    o.line = test_support::LineKind::kPty;
    o.lineDescriptor = 3;
    TerminalProgram door(test_support::builtProgram("src/app/korvali"), o);
    ASSERT_TRUE(door.waitForText(std::string(kQuestion), Milliseconds(10000)))
        << door.errorOutput();
    ASSERT_TRUE(door.sendKeys("n"));
    const auto status = door.waitExit(Milliseconds(10000));
    EXPECT_EQ(status.code, 0) << door.errorOutput();
    EXPECT_NE(door.received().find(kGoodbye), std::string::npos);
  }
}

TEST_F(RemoteCaller, PortWithoutALineFailsToOpen) {
  const auto result = test_support::runProgram(test_support::builtProgram("src/app/korvali"), {},
                                               {"PCEXPRESS", "DOOR_COM1"}, board.dir.path(), "",
                                               Milliseconds(10000));
  // An exit status keeps only the low eight bits, so 8906 arrives as 202.
  EXPECT_EQ(result.status.code, 8906 % 256);
  EXPECT_NE(result.out.find("Failed to open port..."), std::string::npos) << result.out;
}

}  // namespace
}  // namespace wall_test
