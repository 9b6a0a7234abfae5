// A remote caller's line under backpressure and at rest: a caller that
// stops reading in the middle of a large display file holds the door back
// without making it spin, and loses nothing when reading again; one that
// never reads again ends the door after the send bound; a door waiting
// for the caller's key costs next to no CPU.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "e2e/remote_line.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";

// About 1 MB of numbered 80-byte lines, CR LF after each.
std::string largeScreen() {
  std::string text;
  constexpr int kLines = 13108;
  text.reserve(kLines * 80);
  char number[16];
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(number, sizeof number, "%07d ", i);
    text += number;
    for (int c = 0; c < 70; ++c) text.push_back(static_cast<char>('A' + (i + c) % 26));
    text += "\r\n";
  }
  return text;
}

double share(std::chrono::nanoseconds used, Clock::duration window) {
  return std::chrono::duration<double>(used) / std::chrono::duration<double>(window);
}

class RemoteFlow : public testing::Test {
 protected:
  void SetUp() override { prepareRemoteBoard(board); }

  // The door with the caller on a pty, handed over as descriptor 3.
  std::unique_ptr<CallerEnd> start(test_support::Environment env = {}) {
    const auto [ours, doors] = openPty();
    env.push_back("DOOR_COM1=fd:3");
    door = std::make_unique<Door>(board, DoorOptions{.env = env, .lineFd = doors});
    return std::make_unique<CallerEnd>(ours);
  }

  // Whether the door's share of a core, while the test does nothing, is
  // below the limit in one of a few windows (other work on the machine can
  // only add to it).
  testing::AssertionResult cpuShareBelow(double limit, Clock::duration window, int windows) {
    double lowest = 1.0;
    for (int i = 0; i < windows && lowest >= limit; ++i) {
      const auto cpuBefore = cpuTime(door->pid());
      const auto before = Clock::now();
      std::this_thread::sleep_for(window);
      lowest = std::min(lowest, share(cpuTime(door->pid()) - cpuBefore, Clock::now() - before));
    }
    if (lowest < limit) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the door used " << lowest * 100 << "% of a core";
  }

  wall_test::WallBoard board;
  std::unique_ptr<Door> door;
};

TEST_F(RemoteFlow, CallerWhoStopsReadingHoldsTheDoorBackAndGetsEveryByte) {
  const std::string screen = largeScreen();
  board.dir.write("CUSTOM.ANS", screen);
  auto caller = start();
  ASSERT_TRUE(caller->pumpUntil(
      [&] { return caller->data().find("0000001 ") != std::string::npos; }, Milliseconds(10000)))
      << door->errorOutput();

  // The caller looks away; the door fills what the line holds, then has
  // to wait.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(cpuShareBelow(0.05, std::chrono::seconds(2), 1));
  EXPECT_LT(caller->data().size(), screen.size() / 2);
  EXPECT_FALSE(door->endedWithin(Milliseconds(0)));

  ASSERT_TRUE(caller->waitForText(kQuestion, Milliseconds(60000))) << door->errorOutput();
  const auto at = caller->data().find(screen.substr(0, 80));
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(caller->data().compare(at, screen.size(), screen) == 0)
      << "the screen arrived damaged or out of order";

  ASSERT_TRUE(caller->send("n"));
  EXPECT_TRUE(caller->waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
}

TEST_F(RemoteFlow, CallerWhoNeverReadsAgainEndsTheDoorAfterTheBound) {
  board.dir.write("CUSTOM.ANS", largeScreen());
  const std::string wallBefore = board.wallBytes();
  const std::string talliesBefore = board.tallyFileBytesOnDisk();
  auto caller = start({"DOOR_SEND_TIMEOUT=1"});
  ASSERT_TRUE(caller->pumpUntil([&] { return caller->data().size() > 1000; }, Milliseconds(10000)))
      << door->errorOutput();
  const auto stopped = Clock::now();
  ASSERT_TRUE(door->endedWithin(Milliseconds(15000)));
  const auto took = Clock::now() - stopped;
  EXPECT_EQ(door->wait(Milliseconds(1000)).code, 99) << door->errorOutput();
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_EQ(board.wallBytes(), wallBefore);
  EXPECT_EQ(board.tallyFileBytesOnDisk(), talliesBefore);
}

TEST_F(RemoteFlow, DoorWaitingForTheCallersKeyIsIdle) {
  auto caller = start();
  ASSERT_TRUE(caller->waitForText(kQuestion, Milliseconds(10000))) << door->errorOutput();
  caller->pump(Milliseconds(200));  // the wall's last lines
  EXPECT_TRUE(cpuShareBelow(0.01, std::chrono::seconds(2), 3));
  ASSERT_TRUE(caller->send("n"));
  EXPECT_TRUE(caller->waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
}

// The door sleeps until something is due, not on a short period: over
// 10 s of waiting for the caller's key it wakes at most twice a second.
TEST_F(RemoteFlow, DoorWaitingForAKeyWakesAtMostTwiceASecond) {
  auto caller = start();
  ASSERT_TRUE(caller->waitForText(kQuestion, Milliseconds(10000))) << door->errorOutput();
  caller->pump(Milliseconds(200));  // the wall's last lines
  const long before = voluntarySwitches(door->pid());
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long wakeUps = voluntarySwitches(door->pid()) - before;
  EXPECT_LE(wakeUps, 20);
  ASSERT_TRUE(caller->send("n"));
  EXPECT_TRUE(caller->waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
}

}  // namespace
}  // namespace remote_test
