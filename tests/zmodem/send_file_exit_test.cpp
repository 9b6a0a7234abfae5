// After a send the abort check stays on the caller's port, so the exit
// path's drain asks it too: a caller who hangs up then must not end the
// call a second time from inside its own end.

#include <gtest/gtest.h>

#include <string>

#include "door/core/remote_fixture.h"
#include "door/io/caller_port.h"
#include "platform/bios/idle.h"
#include "zmodem/send_file.h"
#include "zmodem/send_state_machine.h"

namespace {

using namespace door::core::testing;

class SendFileExit : public RemoteDoor {
 protected:
  void TearDown() override {
    platform::bios::installIdleService(nullptr);
    RemoteDoor::TearDown();
  }
  // Sends the board's file through a run that ends the call: the exit code.
  int sendEndingTheCall(const std::string& name) {
    int code = -1;
    try {
      zmodem::zmodemSendFile((board.path() / name).string());
    } catch (const platform::dos::ProgramExit& e) {
      code = e.code;
    }
    zmodem::destroyZmodemSender(zmodem::activeTransfer);
    return code;
  }
  static SendFileExit* current;
};

SendFileExit* SendFileExit::current = nullptr;

TEST_F(SendFileExit, CarrierLostWhileTheExitDrainsKeepsTheExitCodeClosesAndRestores) {
  start();
  ASSERT_NE(door::io::callerPort, nullptr);
  const std::uint8_t startAttribute = console::textAttribute();
  // What a finished send leaves on the port.
  serial::portSetAbortCheck(door::io::callerPort, zmodem::transferAbortKey);
  console::setTextAttribute(0x1E);
  // The caller reads nothing more: the last words wait in the port.
  line.setRoom(line.sent.size());
  serial::portPutString(door::io::callerPort, "Goodbye");
  current = this;
  platform::bios::installIdleService([](int) {
    current->line.inputs.dcd = false;
    current->lineNews();
  });
  EXPECT_EQ(endProgram(0), 0);
  EXPECT_EQ(door::io::callerPort, nullptr);
  EXPECT_EQ(console::textAttribute(), startAttribute);
  EXPECT_EQ(console::snapshotText().find("Error code"), std::string::npos)
      << console::snapshotText();
}

// During a run the carrier watchdog still ends the call, once.
TEST_F(SendFileExit, CarrierLostDuringARunEndsTheCallWith99) {
  start();
  board.write("a.bin", "data");
  current = this;
  platform::bios::installIdleService([](int) {
    current->line.inputs.dcd = false;
    current->lineNews();
  });
  const int code = sendEndingTheCall("a.bin");
  EXPECT_EQ(code, 99);
  EXPECT_EQ(door::io::callerPort, nullptr);
}

// A call that ends during a run for another reason drains its output on
// the way out; a carrier lost then is not a second end either.
TEST_F(SendFileExit, CallEndedDuringARunKeepsItsCodeWhenTheCarrierGoesInTheDrain) {
  start();
  board.write("a.bin", "data");
  current = this;
  static int waits = 0;
  waits = 0;
  platform::bios::installIdleService([](int) {
    if (waits++ == 0) {
      // As a watchdog ends the call: the last words wait in the port.
      current->line.setRoom(current->line.sent.size());
      serial::portPutString(door::io::callerPort, "Time limit exceeded");
      platform::dos::exitProgram(97);
    }
    current->line.inputs.dcd = false;
    current->lineNews();
  });
  const int code = sendEndingTheCall("a.bin");
  EXPECT_EQ(code, 97);
  EXPECT_GT(waits, 1);  // the drain waited, and lost the carrier there
  EXPECT_EQ(door::io::callerPort, nullptr);
}

}  // namespace
