// A display file to a remote caller through the UART driver: every byte
// arrives in order when the ring fills and empties in the middle of a
// line, and a carrier that goes while the display waits for room stops it
// at the next byte.

#include <gtest/gtest.h>

#include <string>

#include "door/io/caller_port.h"
#include "door/io/file_display.h"
#include "platform/bios/idle.h"
#include "remote_fixture.h"

namespace door::core {
namespace {

using namespace door::core::testing;

// Public: the idle services below are plain functions that reach the test
// through current.
class RemoteDisplay : public RemoteDoor {
 public:
  void SetUp() override {
    RemoteDoor::SetUp();
    current = this;
    start();
    ASSERT_NE(io::callerPort, nullptr);
    before = line.sent.size();
  }
  void TearDown() override {
    platform::bios::installIdleService(nullptr);
    current = nullptr;
    RemoteDoor::TearDown();
  }

  // The line takes this many more bytes, then is full again.
  void giveRoom(std::size_t bytes) {
    line.setRoom(line.sent.size() + bytes);
    line.inputs.cts = true;
    lineNews();
  }
  std::string sentByDisplay() const { return line.sentText().substr(before); }
  // Bytes the display has handed to the port so far.
  std::size_t handedOver() const {
    return line.sent.size() - before + io::callerPort->outCount + uart_->heldBytes();
  }

  void show(const std::string& text) {
    board.write("SCREEN.ANS", text);
    io::showTextFile((board.path() / "SCREEN.ANS").string(), io::Paging::kOff);
  }

  static inline RemoteDisplay* current = nullptr;
  std::size_t before = 0;
  int waits = 0;
  std::size_t handedAtDrop = 0;
};

TEST_F(RemoteDisplay, EveryByteArrivesInOrderWhenTheRingFillsMidLine) {
  // Two lines longer than the port's ring, the caller taking 700 bytes at
  // each wait for room.
  std::string text = "first\r\n";
  for (int i = 0; i < 12000; ++i) text += static_cast<char>('a' + i % 26);
  text += "\r\n";
  for (int i = 0; i < 7000; ++i) text += static_cast<char>('0' + i % 10);
  text += "\r\nlast\r\n";
  line.setRoom(before + 100);
  platform::bios::installIdleService([](int) {
    ++current->waits;
    current->giveRoom(700);
  });
  show(text);
  giveRoom(SIZE_MAX / 2);
  EXPECT_GE(waits, 10);
  EXPECT_EQ(sentByDisplay(), text);
  EXPECT_EQ(serial::portError, serial::kPortOk);
}

TEST_F(RemoteDisplay, CarrierLostDuringAWaitForRoomStopsAfterTheByteWaitedFor) {
  std::string text;
  for (int i = 0; i < 8000; ++i) text += static_cast<char>('a' + i % 26);
  text += "\r\nmore\r\n";
  line.setRoom(before + 100);
  platform::bios::installIdleService([](int) {
    RemoteDisplay& t = *current;
    if (t.waits++ == 0) {
      t.handedAtDrop = t.handedOver();
      t.line.inputs.dcd = false;
    }
    t.giveRoom(700);
  });
  show(text);
  EXPECT_EQ(waits, 1);
  ASSERT_GT(handedAtDrop, 5000u);
  EXPECT_EQ(handedOver(), handedAtDrop + 1);
  EXPECT_EQ(sentByDisplay(), text.substr(0, line.sent.size() - before));
}

}  // namespace
}  // namespace door::core
