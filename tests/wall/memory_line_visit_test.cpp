// A whole visit in one process with nothing of the host under the door:
// the caller on COM1 is an in-memory line under a 16550A, the waits are
// this test's idle service, and the program is linked without the host
// layer. The caller sees the first screen, answers "Y", types a liner,
// keeps their name with Enter, and the liner is saved before the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/core/remote_fixture.h"
#include "door/io/caller_port.h"
#include "e2e/wall_board.h"
#include "platform/bios/idle.h"
#include "platform/hw/clock.h"
#include "wall/wall_main.h"
#include "wall/wall_state.h"

namespace wall {
namespace {

using door::core::testing::RemoteDoor;

// Public: the idle service is a plain function that reaches the test
// through current.
class MemoryLineVisit : public RemoteDoor {
 public:
  void SetUp() override {
    RemoteDoor::SetUp();
    resetWallState();
    board.write("KORVALI.CTL", "Bracketl=[\r\nBracketr=]\r\n");
    board.write("WALLREC.DAT", wall_test::wallFileBytes({{"Writer", "first", 2}}));
    board.write("USERREC.DAT", wall_test::tallyFileBytes({{"Writer", 2}}));
    // The wall's files are plain names in the current directory.
    before = std::filesystem::current_path();
    std::filesystem::current_path(board.path());
    current = this;
    platform::bios::installIdleService(idle);
  }
  void TearDown() override {
    platform::bios::installIdleService(nullptr);
    current = nullptr;
    std::filesystem::current_path(before);
    resetWallState();
    RemoteDoor::TearDown();
  }

  // What a host poll round would do: the caller's keys arrive once the
  // wall waits for them, the UART looks at the line, and what it raises
  // is served; then the wait's time passes on the test clock.
  static void idle(int maxMs) {
    MemoryLineVisit& t = *current;
    if (t.visiting && !t.keysSent) {
      t.line.feed(t.keys);
      t.keysSent = true;
    }
    t.lineNews();
    if (maxMs > 0) platform::hw::sleepMs(maxMs);
  }

  int visit(std::string callerKeys) {
    keys = std::move(callerKeys);
    start();
    EXPECT_NE(door::io::callerPort, nullptr);
    visiting = true;
    try {
      wallMain();
    } catch (const platform::dos::ProgramExit& e) {
      return e.code;
    }
    ADD_FAILURE() << "the wall returned";
    return -1;
  }

  static inline MemoryLineVisit* current = nullptr;
  std::filesystem::path before;
  std::string keys;
  bool visiting = false;
  bool keysSent = false;
};

TEST_F(MemoryLineVisit, FirstScreenALinerAndTheSaveReachTheCallerAndTheFiles) {
  EXPECT_EQ(visit("Yhello there\r\r"), 0);

  const std::string sent = line.sentText();
  std::size_t at = 0;
  for (const std::string_view step :
       {"Do You Want To Add A Liner?", "first", " Yes", "hello there",
        "Save This Message Anonymous ?", " No", "Thanx For Using"}) {
    const std::size_t found = sent.find(step, at);
    ASSERT_NE(found, std::string::npos) << "\"" << step << "\" after " << at << " in " << sent;
    at = found + step.size();
  }
  EXPECT_EQ(board.read("WALLREC.DAT"),
            wall_test::wallFileBytes({{"Writer", "first", 2}, {"Ann   ", "hello there", 1}}));
  EXPECT_EQ(board.read("USERREC.DAT"),
            wall_test::tallyFileBytes({{"Writer", 2}, {"Ann", 1}}));
  EXPECT_FALSE(std::filesystem::exists(board.path() / "WALLBACK.~~~"));
  // The call ended with the caller's line up: the door leaves DTR to the
  // board unless the sysop hung up.
  EXPECT_TRUE(line.dtr);
}

}  // namespace
}  // namespace wall
