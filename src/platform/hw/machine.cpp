#include "platform/hw/machine.h"

#include "platform/cpu/interrupts.h"
#include "platform/io/bus.h"

namespace platform::hw {

Machine::Machine() = default;

Machine::~Machine() {
  for (int i = 0; i < kSerialPortCount; ++i) removeSerialPort(i);
}

Uart16550& Machine::installSerialPort(int index, UartVariant variant, SerialLine* line,
                                      UartReset reset) {
  removeSerialPort(index);
  uarts_[index] = std::make_unique<Uart16550>(variant, reset);
  Uart16550& uart = *uarts_[index];
  io::claim(placement_[index].base, kUartRegisterCount, &uart);
  uart.connectIrq([this, index](bool level) { setIrqSource(index, level); });
  uart.attachLine(line);
  return uart;
}

void Machine::removeSerialPort(int index) {
  if (!uarts_[index]) return;
  setIrqSource(index, false);
  io::release(placement_[index].base, kUartRegisterCount);
  uarts_[index].reset();
}

void Machine::moveSerialPort(int index, std::uint16_t base, int irq) {
  if (uarts_[index]) {
    setIrqSource(index, false);
    io::release(placement_[index].base, kUartRegisterCount);
  }
  placement_[index] = SerialPortPlacement{base, irq};
  if (uarts_[index]) {
    io::claim(base, kUartRegisterCount, uarts_[index].get());
    setIrqSource(index, uarts_[index]->irqLevel());
  }
}

Uart16550* Machine::serialPort(int index) {
  if (index < 0 || index >= kSerialPortCount) return nullptr;
  return uarts_[index].get();
}

// Ports that share an IRQ line drive it together (wired OR).
void Machine::setIrqSource(int index, bool level) {
  irqHigh_[index] = level;
  const int irq = placement_[index].irq;
  bool any = false;
  for (int i = 0; i < kSerialPortCount; ++i) {
    if (uarts_[i] && irqHigh_[i] && placement_[i].irq == irq) any = true;
  }
  pics_.setIrq(irq, any);
}

namespace {
std::unique_ptr<Machine> instance;
}  // namespace

Machine& machine() {
  if (!instance) {
    instance = std::make_unique<Machine>();
    cpu::setInterruptController(&instance->pics());
  }
  return *instance;
}

void resetMachine() {
  cpu::setInterruptController(nullptr);
  instance.reset();
  machine();
}

}  // namespace platform::hw
