// Random caller bytes, in random pieces, with random RTS flow-control
// marks, through the virtual 16550A and the interrupt service into the
// port's input ring: every byte arrives once, in order, none lost.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/machine.h"
#include "memory_line.h"
#include "platform/cpu/interrupts.h"
#include "platform/hw/machine.h"
#include "serial/port.h"
#include "serial/uart_driver.h"

// A few times the ring (200 bytes) is enough to fill it, hold the remote
// and release it again; longer inputs only make each run slower.
constexpr std::size_t kMaxInput = 512;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > kMaxInput) return 0;
  serial::testing::MemoryLine line;
  platform::hw::resetMachine();
  serial::resetPortLayer();
  serial::resetUartDriver();
  serial::installUartDriver();
  // Built as the program builds it: the card follows the driver's resources.
  platform::hw::Uart16550& uart = app::plugSerialCard(0, platform::hw::UartVariant::k16550A, &line);
  serial::uartPrepareFifo(0x3F8);
  serial::PortRecord* p = nullptr;
  serial::portCreate(p, 0, 200, 50);
  if (p == nullptr) std::abort();
  // A held remote still sends what its FIFO holds: leave room for it.
  const auto high = static_cast<std::uint16_t>(10 + data[0] % 170);
  const auto low = static_cast<std::uint16_t>(10 + data[1] % (high - 9));
  serial::portEnableFlowControl(p, high, low, serial::kFlowRxRts);
  if (serial::portError != 0) std::abort();

  std::string sent, got;
  std::size_t at = 2;
  while (at < size) {
    // A piece of the caller's bytes, then the door takes a few.
    const std::size_t piece = 1 + data[at] % 64;
    const std::size_t take = data[at] % 7;
    ++at;
    for (std::size_t i = 0; i < piece && at < size; ++i, ++at) {
      line.incoming.push_back(data[at]);
      sent.push_back(static_cast<char>(data[at]));
    }
    uart.lineChanged();
    platform::cpu::deliverInterrupts();
    for (std::size_t i = 0; i < take && serial::portByteReady(p); ++i) {
      std::uint8_t b = 0;
      serial::portGetByte(p, b);
      got.push_back(static_cast<char>(b));
    }
  }
  for (int guard = 0; got.size() < sent.size() && guard < 100000; ++guard) {
    if (!serial::portByteReady(p)) {
      uart.lineChanged();
      platform::cpu::deliverInterrupts();
      if (!serial::portByteReady(p)) break;
    }
    std::uint8_t b = 0;
    serial::portGetByte(p, b);
    got.push_back(static_cast<char>(b));
  }
  if (got != sent || p->overflowCount != 0) std::abort();
  serial::portClose(p);
  platform::hw::machine().removeSerialPort(0);
  return 0;
}
