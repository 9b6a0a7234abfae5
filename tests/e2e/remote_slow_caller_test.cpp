// A caller who keeps reading, however slowly, is kept: the send bound
// counts from the last byte the caller took off the line, so a caller
// reading 100 bytes a second while the door's buffers stay full is not
// dropped, on an inherited socket, on a pty the door creates and on a
// listening socket. The bound is shortened to 15 s; the caller reads
// slowly for 36 s, then at full speed, and gets every byte. (A pty takes
// more from the door only after its caller has read 512 bytes, 5 s at
// this speed: the bound has to be longer than that.)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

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

TEST_F(SlowCaller, OnAPtyTheDoorCreatesIsKept) {
  auto env = kShortBound;
  env.push_back("DOOR_COM1=pty");
  door = std::make_unique<Door>(board, DoorOptions{.env = env});
  int fd = -1;
  const auto deadline = Clock::now() + Milliseconds(10000);
  while (fd < 0 && Clock::now() < deadline && !door->endedWithin(Milliseconds(0))) {
    const std::string err = door->errorOutput();
    const auto at = err.find(kPtyNotice);
    const auto end = at == std::string::npos ? at : err.find('\n', at);
    if (end != std::string::npos) {
      const std::string name = err.substr(at + kPtyNotice.size(), end - at - kPtyNotice.size());
      fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    } else {
      std::this_thread::sleep_for(Milliseconds(20));
    }
  }
  ASSERT_GE(fd, 0) << door->errorOutput();
  termios raw{};
  ASSERT_EQ(::tcgetattr(fd, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &raw), 0);
  readSlowlyThenAll(fd);
}

TEST_F(SlowCaller, OnAListeningSocketIsKept) {
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    const int port = freeTcpPort();
    auto env = kShortBound;
    env.push_back("DOOR_COM1=listen:127.0.0.1:" + std::to_string(port));
    door = std::make_unique<Door>(board, DoorOptions{.env = env});
    fd = connectWithRetry(port, *door, Milliseconds(10000));
  }
  ASSERT_GE(fd, 0) << door->errorOutput();
  readSlowlyThenAll(fd);
}

}  // namespace
}  // namespace remote_test
