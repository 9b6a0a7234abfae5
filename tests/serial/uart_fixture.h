#pragma once
// A virtual PC with one UART on COM1's address, the port layer and the
// UART driver installed.

#include <gtest/gtest.h>

#include "app/machine.h"
#include "memory_line.h"
#include "platform/cpu/interrupts.h"
#include "platform/cpu/vectors.h"
#include "platform/hw/machine.h"
#include "platform/hw/rom.h"
#include "platform/io/bus.h"
#include "serial/port.h"
#include "serial/uart_driver.h"

namespace serial::testing {

class UartFixture : public ::testing::Test {
 protected:
  void SetUp() override { build(platform::hw::UartVariant::k16550A); }
  void TearDown() override {
    resetPortLayer();
    resetUartDriver();
    platform::hw::resetMachine();
    platform::hw::resetMachineModel();
    platform::io::resetBus();
    platform::cpu::resetInterrupts();
    platform::cpu::resetVectors();
  }

  void build(platform::hw::UartVariant variant, platform::hw::UartReset reset = {}) {
    TearDown();
    platform::hw::resetMachine();
    installUartDriver();
    uart = &app::plugSerialCard(0, variant, &line, reset);
  }

  // The remote sends; the line's news reach the UART as the host poll
  // would pass them on, and interrupts are delivered.
  void remoteSends(std::string_view bytes) {
    line.feed(bytes);
    service();
  }
  void service() {
    uart->lineChanged();
    platform::cpu::deliverInterrupts();
  }

  PortRecord* open(std::uint16_t inSize = 5000, std::uint16_t outSize = 5000) {
    PortRecord* p = nullptr;
    portCreate(p, 0, inSize, outSize);
    EXPECT_EQ(portError, 0);
    return p;
  }

  std::string drain(PortRecord* p) {
    std::string out;
    while (portByteReady(p)) {
      std::uint8_t b = 0;
      portGetByte(p, b);
      out.push_back(static_cast<char>(b));
    }
    return out;
  }

  MemoryLine line;
  platform::hw::Uart16550* uart = nullptr;
};

}  // namespace serial::testing
