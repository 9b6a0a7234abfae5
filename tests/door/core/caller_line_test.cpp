// What the door asks of its caller's line beyond the UART, answered by a
// line of the test's own: a present line lets the board's drop file alone
// start a remote call, the wait for a caller looks until they are there,
// the line learns the send bound, and the caller's terminal gives the
// screen length the drop file did not.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "door/io/caller_line.h"
#include "door/io/caller_port.h"
#include "remote_fixture.h"

namespace door::core {
namespace {

using namespace door::core::testing;

class TestLine : public io::CallerLine {
 public:
  bool present(int portIndex) override { return portIndex == 0; }
  std::optional<std::string> awaitedCaller(int /*portIndex*/) override {
    if (looks++ < 2) return "127.0.0.1:2323";
    return std::nullopt;
  }
  void setSendBound(int portIndex, std::int64_t ms) override {
    boundPort = portIndex;
    boundMs = ms;
  }
  std::optional<io::CallersTerminal> probeTerminal(int /*portIndex*/) override {
    return io::CallersTerminal{.columns = 80, .rows = 40, .description = "UTF-8, 80x40, xterm"};
  }

  int looks = 0;
  int boundPort = -1;
  std::int64_t boundMs = 0;
};

class CallerLineStart : public RemoteDoor {
 protected:
  void SetUp() override {
    RemoteDoor::SetUp();
    // The board's drop file alone: with no line there it is a local visit
    // (StartDoor.RemoteDropWithoutConfigRunsLocally).
    std::filesystem::remove(board.path() / "EXPRESS.CF0");
  }
  void TearDown() override {
    io::installCallerLine(nullptr);
    RemoteDoor::TearDown();
  }
  TestLine testLine;
};

TEST_F(CallerLineStart, APresentLineIsWaitedForToldTheBoundAndAsked) {
  io::installCallerLine(&testLine);
  start();
  EXPECT_FALSE(session::session().localMode);
  EXPECT_NE(io::callerPort, nullptr);
  EXPECT_EQ(testLine.looks, 3);
  EXPECT_EQ(testLine.boundPort, 0);
  EXPECT_EQ(testLine.boundMs, 60'000);
  EXPECT_EQ(session::session().drop.screenLines(), 40);
  EXPECT_NE(console::snapshotText().find("COM1 caller's terminal: UTF-8, 80x40, xterm"),
            std::string::npos)
      << console::snapshotText();
}

}  // namespace
}  // namespace door::core
