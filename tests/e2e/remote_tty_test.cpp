// The caller on a terminal line the door opens itself: a serial device
// named by its path (here the far end of a pty the test holds, which has
// no modem lines), or a fresh pty whose other end the door names on stderr.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/remote_line.h"
#include "support/cp437.h"

namespace remote_test {
namespace {

using test_support::cp437ToUtf8;
using wall_test::Liner;
using wall_test::Tally;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";
constexpr std::string_view kPtyNotice = "korvali: COM1 on ";

class TtyCaller : public testing::Test {
 protected:
  void SetUp() override {
    prepareRemoteBoard(board);
    wallBefore = board.wallBytes();
    talliesBefore = board.tallyFileBytesOnDisk();
  }

  // The wall is drawn and the door waits at its question.
  void expectWallAndQuestion(CallerEnd& caller, Door& door) {
    ASSERT_TRUE(caller.waitForText(kQuestion, Milliseconds(10000)))
        << door.errorOutput() << caller.screen().text();
    caller.pump(Milliseconds(100));  // the rest of the wall
    const auto& screen = caller.screen();
    EXPECT_EQ(screen.screenText(6),
              cp437ToUtf8("[Other  \xed first liner" + std::string(50, '\xfa') + "][oooo3]"));
    EXPECT_EQ(screen.screenText(18), "        Most Fanatic Writer : [Other] With [3] Times!");
    EXPECT_EQ(screen.screenText(21), cp437ToUtf8("\xb3       [Do You Want To Add A Liner? [y/N] :" +
                                                 std::string(26, ' ') + "]       \xb3"));
    EXPECT_EQ(screen.cursor(), (test_support::CursorPosition{21, 45}));
  }

  // The caller goes at the question: the door ends as on a lost carrier,
  // soon, and writes neither data file.
  void expectHangUpEndsTheCall(CallerEnd& caller, Door& door) {
    caller.hangUp();
    ASSERT_TRUE(door.endedWithin(Milliseconds(5000))) << "the door did not notice the hang-up";
    EXPECT_EQ(door.wait(Milliseconds(1000)).code, 99) << door.errorOutput();
    EXPECT_EQ(board.wallBytes(), wallBefore);
    EXPECT_EQ(board.tallyFileBytesOnDisk(), talliesBefore);
  }

  wall_test::WallBoard board;
  std::string wallBefore;
  std::string talliesBefore;
};

std::string ptyName(int master) {
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) return {};
  return name;
}

TEST_F(TtyCaller, SerialDeviceByPathTakesALiner) {
  const auto [master, slave] = openPty();
  Door door(board, DoorOptions{.env = {"DOOR_COM1=tty:" + ptyName(master)}});
  CallerEnd caller(master);
  expectWallAndQuestion(caller, door);
  // The door has the device open by now; from here on it is the only user.
  ::close(slave);

  ASSERT_TRUE(caller.send("y"));
  // The question makes way for the liner's input field.
  ASSERT_TRUE(caller.pumpUntil([&] { return caller.rowOf(kQuestion) == 0; }, Milliseconds(5000)));
  ASSERT_TRUE(caller.send("down the wire\r"));
  ASSERT_TRUE(caller.waitForText("Anonymous", Milliseconds(5000))) << caller.screen().text();
  ASSERT_TRUE(caller.send("n"));
  ASSERT_TRUE(caller.waitForText("Thanx For Using", Milliseconds(5000))) << caller.screen().text();
  // Leaving, the door lets the device go.
  EXPECT_TRUE(caller.waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door.wait(Milliseconds(10000)).code, 0) << door.errorOutput();
  EXPECT_EQ(board.wall(),
            (std::vector<Liner>{{"Other ", "first liner", 3}, {"Bobby ", "down the wire", 1}}));
  EXPECT_EQ(board.tallies(), (std::vector<Tally>{{"Other", 3}, {"Bobby", 1}}));
}

TEST_F(TtyCaller, SerialDeviceByPathHungUpAtTheQuestion) {
  const auto [master, slave] = openPty();
  Door door(board, DoorOptions{.env = {"DOOR_COM1=tty:" + ptyName(master)}});
  CallerEnd caller(master);
  expectWallAndQuestion(caller, door);
  ::close(slave);
  expectHangUpEndsTheCall(caller, door);
}

TEST_F(TtyCaller, SerialDeviceByPathHungUpByTheSysop) {
  const auto [master, slave] = openPty();
  int keys[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  Door door(board, DoorOptions{.env = {"DOOR_COM1=tty:" + ptyName(master)},
                               .descriptors = {{0, keys[0]}}});
  ::close(keys[0]);
  CallerEnd caller(master);
  expectWallAndQuestion(caller, door);
  ::close(slave);
  // Alt+H on the local keyboard: the door lets the device go and ends.
  ASSERT_EQ(::write(keys[1], "\x1bh", 2), 2);
  EXPECT_TRUE(caller.waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door.wait(Milliseconds(10000)).code, 96) << door.errorOutput();
  ::close(keys[1]);
  EXPECT_EQ(board.wallBytes(), wallBefore);
}

// Waits for the door to name the pty's other end on stderr, then opens it.
int openNamedPty(Door& door, std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + Milliseconds(10000);
  while (std::chrono::steady_clock::now() < deadline && !door.endedWithin(Milliseconds(0))) {
    const std::string err = door.errorOutput();
    const auto at = err.find(kPtyNotice);
    const auto end = at == std::string::npos ? at : err.find('\n', at);
    if (end != std::string::npos) {
      name = err.substr(at + kPtyNotice.size(), end - at - kPtyNotice.size());
      return ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    std::this_thread::sleep_for(Milliseconds(20));
  }
  return -1;
}

TEST_F(TtyCaller, FreshPtyWaitsForItsCaller) {
  for (const bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "hang-up" : "answer");
    SetUp();
    Door door(board, DoorOptions{.env = {"DOOR_COM1=pty"}});
    std::string name;
    const int fd = openNamedPty(door, name);
    ASSERT_GE(fd, 0) << name << door.errorOutput();
    EXPECT_TRUE(name.starts_with("/dev/")) << name;
    CallerEnd caller(fd);
    expectWallAndQuestion(caller, door);
    if (hangUp) {
      expectHangUpEndsTheCall(caller, door);
      continue;
    }
    ASSERT_TRUE(caller.send("n"));
    ASSERT_TRUE(caller.waitForText("Thanx For Using", Milliseconds(5000)))
        << caller.screen().text();
    EXPECT_TRUE(caller.waitForClose(Milliseconds(10000)));
    EXPECT_EQ(door.wait(Milliseconds(10000)).code, 0) << door.errorOutput();
    EXPECT_EQ(board.wallBytes(), wallBefore);
  }
}

}  // namespace
}  // namespace remote_test
