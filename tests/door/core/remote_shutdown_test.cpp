// A remote call: start-up opens the caller's port on a virtual UART, and
// shutdown drains what the UART is still sending before it closes the port
// with the line kept up for the board.

#include <gtest/gtest.h>

#include "door/io/caller_port.h"
#include "platform/cpu/interrupts.h"
#include "platform/cpu/vectors.h"
#include "platform/hw/machine.h"
#include "platform/hw/rom.h"
#include "platform/io/bus.h"
#include "serial/memory_line.h"
#include "serial/port.h"
#include "serial/uart_driver.h"
#include "start_fixture.h"

namespace door::core {
namespace {

using namespace door::core::testing;

class RemoteShutdown : public StartDoor {
 protected:
  void SetUp() override {
    StartDoor::SetUp();
    resetSerial();
    platform::hw::resetMachine();  // a fresh machine is the processor's controller again
    serial::installUartDriver();
    platform::hw::machine().installSerialPort(0, platform::hw::UartVariant::k16550A, &line);

    DropRecord drop = localCaller(30);
    drop.setLocalFlag(false);
    drop.setComPort(1);
    board.write("PCEDOOR.DA0", toString(drop));
    board.write("EXPRESS.CF0", toString(boardConfig()));
    useBoard(board.path());
  }
  void TearDown() override {
    resetSerial();
    StartDoor::TearDown();
  }
  static void resetSerial() {
    serial::resetPortLayer();
    serial::resetUartDriver();
    platform::hw::resetMachine();
    platform::hw::resetMachineModel();
    platform::io::resetBus();
    platform::cpu::resetInterrupts();
    platform::cpu::resetVectors();
  }

  bool drainNoteShown() const {
    return console::snapshotText().find("Draining Out Buffer...") != std::string::npos;
  }

  serial::testing::MemoryLine line;
};

TEST_F(RemoteShutdown, DrainsWhileTheUartIsStillSending) {
  start();
  ASSERT_FALSE(session().localMode);
  EXPECT_TRUE(session().carrierCheck);
  ASSERT_NE(io::callerPort, nullptr);

  line.pendingOutput = true;
  EXPECT_EQ(endProgram(), 0);
  EXPECT_TRUE(drainNoteShown());
  EXPECT_EQ(io::callerPort, nullptr);
  // Closed with the line left up for the board.
  EXPECT_TRUE(line.dtr);
}

TEST_F(RemoteShutdown, ClosesAtOnceWhenEverythingWasSent) {
  start();
  EXPECT_EQ(endProgram(), 0);
  EXPECT_FALSE(drainNoteShown());
  EXPECT_EQ(io::callerPort, nullptr);
}

TEST_F(RemoteShutdown, NoDrainWithoutCarrier) {
  start();
  line.inputs.dcd = false;
  platform::hw::machine().serviceLines();  // as the host poll passes it on
  platform::cpu::deliverInterrupts();
  line.pendingOutput = true;
  EXPECT_EQ(endProgram(99), 99);
  EXPECT_FALSE(drainNoteShown());
  EXPECT_EQ(io::callerPort, nullptr);
}

TEST_F(RemoteShutdown, LocalSwitchKeepsThePortShut) {
  start({"/L"});
  EXPECT_TRUE(session().localMode);
  EXPECT_FALSE(session().carrierCheck);
  EXPECT_EQ(io::callerPort, nullptr);
  line.pendingOutput = true;
  EXPECT_EQ(endProgram(), 0);
  EXPECT_FALSE(drainNoteShown());
}

}  // namespace
}  // namespace door::core
