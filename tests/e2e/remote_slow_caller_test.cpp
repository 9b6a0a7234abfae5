// A caller who keeps reading, however slowly, is kept: the send bound
// counts from the last byte the caller took off the line, so a caller
// reading 100 bytes a second while the door's buffers stay full is not
// dropped, on an inherited socket, on a pty the door creates and on a
// listening socket. The bound is shortened to 15 s; the caller reads
// slowly for 36 s, then at full speed, and gets every byte. (A pty takes
// more from the door only after its caller has read 512 to 1 024 bytes,
// 5 to 10 s at this speed: the bound has to be longer than that.)
//
// And the slowest callers, each line kind in a table: a caller a little
// slower than 300 baud (which reads 1 800 bytes in the default 60 s bound)
// is kept, on a Unix socket even one much slower; one who reads nothing is
// dropped with 99.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>

#include "e2e/remote_line.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";
constexpr std::string_view kPtyNotice = "korvali: COM1 on ";
constexpr auto kSlowFor = std::chrono::seconds(36);
const test_support::Environment kShortBound = {"DOOR_SEND_TIMEOUT=15"};

// About 400 KB of numbered lines: more than the line and the kernel hold.
std::string largeScreen() {
  std::string text;
  char number[16];
  for (int i = 0; i < 5000; ++i) {
    std::snprintf(number, sizeof number, "%07d ", i);
    text += number;
    for (int c = 0; c < 70; ++c) text.push_back(static_cast<char>('A' + (i + c) % 26));
    text += "\r\n";
  }
  return text;
}

// One byte at a time, 1 / bytesPerSecond apart, for the time given, as a
// line of that speed delivers them (nothing made up after a pause); what
// came. Ends early when the line closes.
std::string readAtSpeed(int fd, double bytesPerSecond, Clock::duration duration) {
  std::string got;
  const auto start = Clock::now();
  const auto gap = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1 / bytesPerSecond));
  auto next = start;
  while (Clock::now() < start + duration) {
    const auto now = Clock::now();
    if (now >= next) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        char c = 0;
        if ((p.revents & POLLIN) == 0 || ::read(fd, &c, 1) != 1) break;
        got.push_back(c);
        next = std::max(next, now - gap) + gap;
        continue;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return got;
}

// Reads one byte every 10 ms for the time given; what came.
std::string readSlowly(int fd, Clock::duration duration) {
  std::string got;
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN) != 0) {
      char c = 0;
      if (::read(fd, &c, 1) == 1) got.push_back(c);
    } else if ((p.revents & (POLLHUP | POLLERR)) != 0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got;
}

class SlowCaller : public testing::Test {
 protected:
  void SetUp() override {
    prepareRemoteBoard(board);
    board.dir.write("CUSTOM.ANS", screen);
  }

  // The slow phase, then the rest at full speed up to the question.
  void readSlowlyThenAll(int fd) {
    const std::string slow = readSlowly(fd, kSlowFor);
    EXPECT_FALSE(door->endedWithin(Milliseconds(0))) << door->errorOutput();
    EXPECT_GT(slow.size(), 200u) << door->errorOutput();
    CallerEnd caller(fd);
    ASSERT_TRUE(caller.waitForText(kQuestion, Milliseconds(60000))) << door->errorOutput();
    const std::string all = slow + caller.data();
    const auto at = all.find(screen.substr(0, 80));
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(all.compare(at, screen.size(), screen) == 0) << "the screen arrived damaged";
    ASSERT_TRUE(caller.send("n"));
    EXPECT_TRUE(caller.waitForClose(Milliseconds(10000)));
    EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
  }

  const std::string screen = largeScreen();
  wall_test::WallBoard board;
  std::unique_ptr<Door> door;
};

TEST_F(SlowCaller, OnAnInheritedSocketIsKept) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int ours = pair[0];
  const int doors = pair[1];
  auto env = kShortBound;
  env.push_back("DOOR_COM1=fd:3");
  door = std::make_unique<Door>(board, DoorOptions{.env = env, .lineFd = doors});
  readSlowlyThenAll(ours);
}

// The caller's end of the pty the door names on stderr, or -1.
int openDoorsPty(Door& door) {
  const auto deadline = Clock::now() + Milliseconds(10000);
  while (Clock::now() < deadline && !door.endedWithin(Milliseconds(0))) {
    const std::string err = door.errorOutput();
    const auto at = err.find(kPtyNotice);
    const auto end = at == std::string::npos ? at : err.find('\n', at);
    if (end != std::string::npos) {
      const std::string name = err.substr(at + kPtyNotice.size(), end - at - kPtyNotice.size());
      return ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    std::this_thread::sleep_for(Milliseconds(20));
  }
  return -1;
}

TEST_F(SlowCaller, OnAPtyTheDoorCreatesIsKept) {
  auto env = kShortBound;
  env.push_back("DOOR_COM1=pty");
  door = std::make_unique<Door>(board, DoorOptions{.env = env});
  const int fd = openDoorsPty(*door);
  ASSERT_GE(fd, 0) << door->errorOutput();
  termios raw{};
  ASSERT_EQ(::tcgetattr(fd, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &raw), 0);
  readSlowlyThenAll(fd);
}

TEST_F(SlowCaller, OnAListeningSocketIsKept) {
  auto call = callListeningDoor(board, "", kShortBound);
  door = std::move(call.door);
  ASSERT_GE(call.fd, 0) << door->errorOutput();
  readSlowlyThenAll(call.fd);
}

// The slowest callers. The floor is set by how many bytes a caller must
// read before the kernel lets the door in again (a pty: 512 to 1 024
// bytes, whatever the door writes; a socket: one of the door's pieces), so
// the bound is shortened to 24 s and the speeds with it: at 60 bytes a
// second a caller reads 1 440 bytes in the bound, less than a 300-baud
// caller reads in the default one.
enum class Line { kUnixSocket, kDoorsPty, kHandedPty };

struct FloorCase {
  const char* name;
  Line line;
  double bytesPerSecond;  // 0: reads nothing
};

constexpr auto kFloorBound = std::chrono::seconds(24);
const test_support::Environment kFloorBoundSetting = {"DOOR_SEND_TIMEOUT=24"};

class SlowestCaller : public SlowCaller, public testing::WithParamInterface<FloorCase> {
 protected:
  // The door on a line of the kind, and the caller's end of it.
  int start(Line line) {
    auto env = kFloorBoundSetting;
    if (line == Line::kDoorsPty) {
      env.push_back("DOOR_COM1=pty");
      door = std::make_unique<Door>(board, DoorOptions{.env = env});
      return openDoorsPty(*door);  // left as the door made it: raw
    }
    int ours = -1, doors = -1;
    if (line == Line::kUnixSocket) {
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
      ours = pair[0];
      doors = pair[1];
    } else {
      std::tie(ours, doors) = openPty();
    }
    env.push_back("DOOR_COM1=fd:3");
    door = std::make_unique<Door>(board, DoorOptions{.env = env, .lineFd = doors});
    return ours;
  }
};

TEST_P(SlowestCaller, IsKeptWhileReadingAndDroppedWhenNot) {
  const FloorCase& c = GetParam();
  const int fd = start(c.line);
  ASSERT_GE(fd, 0) << door->errorOutput();
  if (c.bytesPerSecond == 0) {
    const auto started = Clock::now();
    ASSERT_TRUE(door->endedWithin(Milliseconds(60000)));
    EXPECT_GE(Clock::now() - started, kFloorBound);
    EXPECT_EQ(door->wait(Milliseconds(1000)).code, 99) << door->errorOutput();
    ::close(fd);
    return;
  }
  const std::string slow = readAtSpeed(fd, c.bytesPerSecond, kFloorBound * 5 / 2);
  ASSERT_FALSE(door->endedWithin(Milliseconds(0))) << "dropped after " << slow.size()
                                                   << " bytes: " << door->errorOutput();
  CallerEnd caller(fd);
  ASSERT_TRUE(caller.waitForText(kQuestion, Milliseconds(60000))) << door->errorOutput();
  const std::string all = slow + caller.data();
  const auto at = all.find(screen.substr(0, 80));
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(all.compare(at, screen.size(), screen) == 0) << "the screen arrived damaged";
  ASSERT_TRUE(caller.send("n"));
  EXPECT_TRUE(caller.waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SlowestCaller,
    testing::Values(FloorCase{"SixtyBytesASecondOnAPtyTheDoorMakes", Line::kDoorsPty, 60},
                    FloorCase{"SixtyBytesASecondOnAPtyHandedOver", Line::kHandedPty, 60},
                    FloorCase{"TwentyBytesASecondOnAUnixSocket", Line::kUnixSocket, 20},
                    FloorCase{"NonReaderOnAPtyTheDoorMakes", Line::kDoorsPty, 0},
                    FloorCase{"NonReaderOnAUnixSocket", Line::kUnixSocket, 0}),
    [](const testing::TestParamInfo<FloorCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace remote_test
