#include <gtest/gtest.h>

#include "platform/bios/keyboard.h"
#include "platform/host/clock.h"
#include "platform/host/poll.h"

namespace platform::bios {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetKeyboard();
    host::resetPoll();
    host::useTestClock(host::LocalDateTime{});
  }
  void TearDown() override {
    resetKeyboard();
    host::resetPoll();
    host::useHostClock();
  }
};

TEST_F(KeyboardTest, BufferHoldsFifteenKeysInOrder) {
  for (int i = 0; i < 20; ++i) pushKey(static_cast<std::uint16_t>(0x1E00 + i));
  EXPECT_EQ(keyBufferFree(), 0);
  EXPECT_TRUE(keyWaiting());
  for (int i = 0; i < kKeyBufferSize; ++i) EXPECT_EQ(readKey(), 0x1E00 + i);
  EXPECT_FALSE(keyWaiting());
  EXPECT_TRUE(pushKey(0x011B));
  clearKeyBuffer();
  EXPECT_FALSE(keyWaiting());
}

TEST_F(KeyboardTest, ReadKeyWaitsInThePollUntilAKeyArrives) {
  int rounds = 0;
  host::addRoundHook([&] {
    if (++rounds == 3) pushKey(0x4800, kLeftShift);
  });
  EXPECT_EQ(readKey(), 0x4800);
  EXPECT_EQ(rounds, 3);
  EXPECT_GT(host::monotonicMs(), 0);  // the waits passed on the test clock
}

TEST_F(KeyboardTest, ShiftStateFollowsTheKeyRead) {
  pushKey(0x4800, kLeftShift);
  pushKey(0x1E61, 0);
  EXPECT_EQ(shiftState(), 0);  // not before the key is read
  readKey();
  EXPECT_EQ(shiftState(), kLeftShift);
  readKey();
  EXPECT_EQ(shiftState(), 0);
  // A key put in without a state leaves the byte as set.
  setShiftState(kRightShift | kCtrl);
  pushKey(0x5100);
  readKey();
  EXPECT_EQ(shiftState(), kRightShift | kCtrl);
}

}  // namespace
}  // namespace platform::bios
