/*
 * Plugs UART cards into the virtual machine and gives the UART driver placeCard, the callback that
 * moves a card to another address and IRQ.
 */
#include "app/machine.h"

#include "platform/hw/machine.h"
#include "serial/uart_driver.h"

namespace app {
namespace {

void placeCard(std::uint8_t index, std::uint16_t base, std::uint8_t irq) {
  platform::hw::Machine& m = platform::hw::machine();
  // Requests for an empty port or an IRQ above 15 are ignored, leaving every card in place.
  if (index >= platform::hw::kSerialPortCount || irq > 15 || m.serialPort(index) == nullptr) {
    return;
  }
  m.moveSerialPort(index, base, irq);
}

}  // namespace

platform::hw::Uart16550& plugSerialCard(int index, platform::hw::UartVariant variant,
                                        platform::hw::SerialLine* line,
                                        platform::hw::UartReset reset) {
  serial::installCardPlacement(placeCard);
  return platform::hw::machine().installSerialPort(index, variant, line, reset);
}

}  // namespace app
