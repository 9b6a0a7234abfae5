// The door's side of the console socket in the process: a console that
// stops reading is dropped once it falls a few screens behind, and the
// door neither waits for it nor stays taken by it.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/bios/speaker.h"
#include "platform/console/text_console.h"
#include "platform/host/console_protocol.h"
#include "platform/host/console_server.h"
#include "platform/host/poll.h"
#include "support/temp_dir.h"

namespace platform::host {
namespace {

namespace wire = console_wire;

class ConsoleServerTest : public testing::Test {
 protected:
  void SetUp() override {
    resetPoll();
    console::reset();
    path = (scratch / "door.sock").string();
    ::setenv("DOOR_CONSOLE", ("unix:" + path).c_str(), 1);
    startConsoleServer();
  }
  void TearDown() override {
    stopConsoleServer(0);
    ::unsetenv("DOOR_CONSOLE");
    resetPoll();
    console::reset();
  }

  int connectConsole() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  // Serves the poll until the console has been sent something, then reads
  // its first frame.
  wire::Frame firstFrame(int fd) {
    wire::FrameReader reader(wire::kMaxDoorPayload);
    for (int round = 0; round < 200; ++round) {
      pollOnce(10);
      std::uint8_t buffer[512];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) reader.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
      auto frames = reader.takeFrames();
      if (!frames.empty()) return frames.front();
    }
    ADD_FAILURE() << "nothing from the door";
    return {};
  }

  test_support::TempDir scratch;
  std::string path;
};

TEST_F(ConsoleServerTest, ConsoleThatStopsReadingIsDroppedAndAnotherMayAttach) {
  const int stalled = connectConsole();
  std::string hello;
  wire::appendFrame(hello, wire::FrameType::kHello, wire::helloPayload());
  ASSERT_EQ(::send(stalled, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
  EXPECT_EQ(firstFrame(stalled).type, wire::FrameType::kHello);

  // While it attached, another is told no.
  const int second = connectConsole();
  const wire::Frame refusal = firstFrame(second);
  EXPECT_EQ(refusal.type, wire::FrameType::kRefused);
  ::close(second);

  // The whole screen changes every round, as a door scrolling text does;
  // the console reads nothing. Every round returns: nothing waits.
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 150; ++round) {
    for (int line = 0; line < 25; ++line) {
      console::putString("round " + std::to_string(round) + " line " + std::to_string(line) +
                         "\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(11));
    pollOnce(0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // What was sent before the drop is still there to read, then the end.
  bool closed = false;
  for (int i = 0; i < 100000 && !closed; ++i) {
    char buffer[65536];
    const ssize_t n = ::recv(stalled, buffer, sizeof buffer, MSG_DONTWAIT);
    closed = n == 0;
    if (n < 0) break;
  }
  EXPECT_TRUE(closed) << "the stalled console was not dropped";
  ::close(stalled);

  const int next = connectConsole();
  EXPECT_EQ(firstFrame(next).type, wire::FrameType::kHello);
  ::close(next);
}

TEST_F(ConsoleServerTest, BellAndChangedRowGoToTheConsole) {
  const int fd = connectConsole();
  std::string hello;
  wire::appendFrame(hello, wire::FrameType::kHello, wire::helloPayload());
  ASSERT_EQ(::send(fd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
  wire::FrameReader reader(wire::kMaxDoorPayload);
  std::vector<wire::Frame> frames;
  const auto pumpUntil = [&](auto done) {
    for (int round = 0; round < 200 && !done(); ++round) {
      pollOnce(10);
      std::uint8_t buffer[16384];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) reader.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
      for (wire::Frame& frame : reader.takeFrames()) frames.push_back(std::move(frame));
    }
    return done();
  };
  const auto seen = [&](auto match) { return std::any_of(frames.begin(), frames.end(), match); };
  ASSERT_TRUE(pumpUntil([&] {
    return seen([](const wire::Frame& f) { return f.type == wire::FrameType::kScreen; });
  }));

  bios::ringTerminalBell();
  console::putString("news");
  EXPECT_TRUE(pumpUntil([&] {
    return seen(
        [](const wire::Frame& f) { return f.type == wire::FrameType::kBell && f.payload.empty(); });
  }));
  EXPECT_TRUE(seen([](const wire::Frame& f) {
    return f.type == wire::FrameType::kRow && f.payload.size() == wire::kRowFrameBytes &&
           f.payload[0] == 0 && f.payload[1] == 'n' && f.payload[7] == 's';
  }));
  EXPECT_FALSE(reader.failed());
  ::close(fd);
}

}  // namespace
}  // namespace platform::host
