/*
 * Checks the tone recorder and the terminal bell against a test clock, so each tone's length is
 * exactly the time slept between its start and its end. A tone is recorded when the next one
 * starts or when the sound is switched off.
 */
#include <gtest/gtest.h>

#include "platform/bios/speaker.h"
#include "platform/hw/clock.h"

namespace platform::bios {
namespace {

class SpeakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSpeaker();
    hw::useTestClock(hw::LocalDateTime{});
  }
  void TearDown() override {
    resetSpeaker();
    hw::useHostClock();
  }
};

TEST_F(SpeakerTest, RecordsEachToneWithItsMeasuredDuration) {
  sound(400);
  hw::sleepMs(150);
  sound(300);  // the next tone ends the running one
  hw::sleepMs(100);
  noSound();
  noSound();  // nothing running: nothing recorded
  EXPECT_EQ(recordedTones(), (std::vector<Tone>{{400, 150}, {300, 100}}));
  EXPECT_FALSE(toneRunning());
}

TEST_F(SpeakerTest, KeepsOnlyTheNewestTonesOfALongSession) {
  for (std::size_t i = 0; i < kMaxRecordedTones + 10; ++i) {
    sound(static_cast<std::uint16_t>(i % 60000));
    noSound();
  }
  ASSERT_LE(recordedTones().size(), kMaxRecordedTones);
  // The last i is kMaxRecordedTones + 9, so the newest tone is kept and older ones give way.
  EXPECT_EQ(recordedTones().back().frequencyHz, (kMaxRecordedTones + 9) % 60000);
}

TEST_F(SpeakerTest, TerminalBellRingsTheInstalledBellAndCounts) {
  ringTerminalBell();  // no terminal: only counted
  int rung = 0;
  setTerminalBell([&] { ++rung; });
  ringTerminalBell();
  EXPECT_EQ(rung, 1);
  // The ring before a bell was installed counts too.
  EXPECT_EQ(terminalBellsRung(), 2u);
}

}  // namespace
}  // namespace platform::bios
