/*
 * Writes terminal bytes into a pipe and reads them back as BIOS keys through a KeyboardFeed. The
 * host poll is installed as the idle service, so a readKey that finds no key can serve the feed
 * while it waits. Time comes from the test clock, which lets a test state exactly how long a wait
 * took.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/bios/idle.h"
#include "platform/bios/keyboard.h"
#include "platform/host/keyboard_feed.h"
#include "platform/host/poll.h"
#include "platform/hw/clock.h"

namespace platform::host {
namespace {

class KeyboardFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    resetPoll();
    bios::installIdleService(pollOnce);
    bios::resetKeyboard();
    hw::useTestClock(hw::LocalDateTime{});
  }
  void TearDown() override {
    bios::installIdleService(nullptr);
    // The poll was given a pointer to a feed local to the test body, which is gone by now, so it
    // must be dropped before another round runs.
    resetPoll();
    bios::resetKeyboard();
    hw::useHostClock();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void send(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int fds_[2] = {-1, -1};
};

TEST_F(KeyboardFeedTest, ALoneEscArrivesAfterItsPauseOnTheTestClock) {
  KeyboardFeed input(fds_[0], KeyDecoder::Input::kTerminal);
  addSource(&input);
  send("\x1b[A");
  EXPECT_EQ(bios::readKey(), 0x4800);
  EXPECT_EQ(hw::monotonicMs(), 0);  // a whole sequence does not wait
  send("\x1b");
  EXPECT_EQ(bios::readKey(), 0x011B);
  // The key wait slept only until the Esc's deadline.
  EXPECT_EQ(hw::monotonicMs(), KeyDecoder::kEscapeWaitMs);
}

TEST_F(KeyboardFeedTest, EndOfInputStopsWatching) {
  KeyboardFeed input(fds_[0], KeyDecoder::Input::kPlain);
  addSource(&input);
  send("\x1b");
  // This is the only write end, so closing it gives the reader end of file; the -1 keeps TearDown
  // from closing it twice.
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_EQ(bios::readKey(), 0x011B);  // pending Esc completes at the end
  EXPECT_TRUE(input.endOfInput());
  EXPECT_EQ(input.descriptor(), -1);
}

}  // namespace
}  // namespace platform::host
