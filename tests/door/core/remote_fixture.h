#pragma once
// A remote caller on COM1: the UART driver installed and a 16550A plugged
// in on an in-memory line, with a drop file and board configuration that
// start the door remote on that port.

#include "app/machine.h"
#include "platform/cpu/interrupts.h"
#include "platform/cpu/vectors.h"
#include "platform/hw/machine.h"
#include "platform/hw/rom.h"
#include "platform/io/bus.h"
#include "serial/memory_line.h"
#include "serial/port.h"
#include "serial/uart_driver.h"
#include "start_fixture.h"

namespace door::core::testing {

class RemoteDoor : public StartDoor {
 public:
  void SetUp() override {
    StartDoor::SetUp();
    resetSerial();
    platform::hw::resetMachine();  // a fresh machine is the processor's controller again
    serial::installUartDriver();
    uart_ = &app::plugSerialCard(0, platform::hw::UartVariant::k16550A, &line);

    session::DropRecord drop = localCaller(30);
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

  // What the line's listener does when the line changes: the UART looks
  // again and what it raises is served.
  void lineNews() {
    uart_->lineChanged();
    platform::cpu::deliverInterrupts();
  }

  serial::testing::MemoryLine line;
  platform::hw::Uart16550* uart_ = nullptr;
};

}  // namespace door::core::testing
