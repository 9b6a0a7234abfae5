/*
 * Drives the emulated BIOS keyboard through its key buffer: pushed keys come out in order, a read
 * of an empty buffer runs the installed idle service until a key arrives, and the shift state
 * changes as a key is read, not as it is pushed. The fixture resets the keyboard around each test
 * and removes the idle service afterwards, since both outlive a single test.
 */
#include <gtest/gtest.h>

#include "platform/bios/idle.h"
#include "platform/bios/keyboard.h"
#include "platform/hw/clock.h"

namespace platform::bios {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetKeyboard();
    hw::useTestClock(hw::LocalDateTime{});
  }
  void TearDown() override {
    resetKeyboard();
    installIdleService(nullptr);
    hw::useHostClock();
  }
};

TEST_F(KeyboardTest, BufferHoldsFifteenKeysInOrder) {
  // More pushes than there are places: the late keys are dropped, not the oldest, so reading
  // starts at 0x1E00.
  for (int i = 0; i < 20; ++i) pushKey(static_cast<std::uint16_t>(0x1E00 + i));
  EXPECT_EQ(keyBufferFree(), 0);
  EXPECT_TRUE(keyWaiting());
  for (int i = 0; i < kKeyBufferSize; ++i) EXPECT_EQ(readKey(), 0x1E00 + i);
  EXPECT_FALSE(keyWaiting());
  EXPECT_TRUE(pushKey(0x011B));
  clearKeyBuffer();
  EXPECT_FALSE(keyWaiting());
}

int idleRounds = 0;

TEST_F(KeyboardTest, ReadKeyWaitsThroughTheIdleServiceUntilAKeyArrives) {
  idleRounds = 0;
  installIdleService([](int maxMs) {
    hw::advanceTestClock(maxMs);
    // Only this third round ends the blocking read.
    if (++idleRounds == 3) pushKey(0x4800, kLeftShift);
  });
  EXPECT_EQ(readKey(), 0x4800);
  EXPECT_EQ(idleRounds, 3);
  EXPECT_GT(hw::monotonicMs(), 0);  // the waits passed on the test clock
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
