/*
 * Plugs UARTs into slots and routes each interrupt pin to the controller pair. Whenever a port is
 * plugged, pulled or moved, the sharing of IRQ lines can change, so the sources and wires of all
 * slots are worked out again. A pin change then goes straight to a master input, or through
 * driveIrq, which ORs the ports on one line.
 */
#include "platform/hw/machine.h"

#include "platform/cpu/interrupts.h"
#include "platform/io/bus.h"

namespace platform::hw {

Machine::Machine() = default;

Machine::~Machine() {
  // Lines may be gone by now: nothing is handed to them.
  for (int i = 0; i < kSerialPortCount; ++i) unplug(i);
}

Uart16550& Machine::installSerialPort(int index, UartVariant variant, SerialLine* line,
                                      UartReset reset) {
  removeSerialPort(index);
  uarts_[index] = std::make_unique<Uart16550>(variant, reset);
  Uart16550& uart = *uarts_[index];
  uart.claimPorts(placement_[index].base);
  // Must precede wireOf, which reads the source filled here; ports already on this IRQ also learn
  // that they now share it.
  placeIrqSources();
  uart.connectIrq(wireOf(index));
  uart.attachLine(line);
  return uart;
}

void Machine::removeSerialPort(int index) {
  // Detaching flushes a byte held in THR to the line, which the destructor avoids by calling
  // unplug directly.
  if (uarts_[index]) uarts_[index]->attachLine(nullptr);
  unplug(index);
}

void Machine::unplug(int index) {
  if (!uarts_[index]) return;
  // Lower the pin while its source still names the line; once the UART is gone, nothing would
  // withdraw its level.
  setIrqSource(index, false);
  io::release(placement_[index].base, kUartRegisterCount);
  uarts_[index].reset();
  placeIrqSources();
}

// An empty slot can be moved too: the next UART installed there takes the new placement.
void Machine::moveSerialPort(int index, std::uint16_t base, int irq) {
  if (uarts_[index]) {
    setIrqSource(index, false);
    io::release(placement_[index].base, kUartRegisterCount);
  }
  placement_[index] = SerialPortPlacement{base, irq};
  placeIrqSources();
  if (uarts_[index]) {
    uarts_[index]->claimPorts(base);
    setIrqSource(index, uarts_[index]->irqLevel());
  }
}

Uart16550* Machine::serialPort(int index) {
  if (index < 0 || index >= kSerialPortCount) return nullptr;
  return uarts_[index].get();
}

void Machine::placeIrqSources() {
  for (int index = 0; index < kSerialPortCount; ++index) {
    const int irq = placement_[index].irq;
    const bool wired = irq >= 0 && irq < static_cast<int>(irqDrivers_.size());
    const bool onMaster = wired && irq < kPicLines;
    bool alone = true;
    for (int other = 0; other < kSerialPortCount; ++other) {
      // Empty slots don't count: with COM1 and COM3 both on IRQ 4, pulling COM3 leaves COM1 alone
      // again.
      if (other != index && uarts_[other] && placement_[other].irq == irq) alone = false;
    }
    sources_[index] =
        IrqSource{&pics_, wired ? &irqDrivers_[static_cast<std::size_t>(irq)] : nullptr, irq,
                  static_cast<std::uint8_t>(1u << index),
                  static_cast<std::uint8_t>(onMaster ? 1u << irq : 0), alone};
  }
  // A pin set inline keeps no drivers bit: the bits start again from the
  // pins' levels, and each pin gets the wire its line now asks for.
  irqDrivers_.fill(0);
  for (int index = 0; index < kSerialPortCount; ++index) {
    if (!uarts_[index]) continue;
    const IrqSource& s = sources_[index];
    if (s.drivers != nullptr && uarts_[index]->irqLevel()) *s.drivers |= s.bit;
    uarts_[index]->rewireIrq(wireOf(index));
  }
}

IrqWire Machine::wireOf(int index) {
  const IrqSource& s = sources_[index];
  // The inline wire bypasses the driver bits and the cascade, so it suits neither a shared line
  // nor a slave IRQ.
  if (s.drivers != nullptr && s.alone && s.masterBit != 0) {
    return IrqWire{nullptr, nullptr, &pics_, s.masterBit};
  }
  return IrqWire{driveIrq, &sources_[index]};
}

// Ports that share an IRQ line drive it together (wired OR); a port alone
// on its line is the only bit of its drivers.
void Machine::driveIrq(void* source, bool level) {
  const auto* s = static_cast<const IrqSource*>(source);
  if (s->drivers == nullptr) return;
  std::uint8_t& drivers = *s->drivers;
  if (s->alone) {
    drivers = level ? s->bit : 0;
  } else {
    // With COM1 (0x01) and COM3 (0x04) both high, drivers is 0x05; when COM1 falls, 0x04 remains
    // and the line stays high.
    drivers = static_cast<std::uint8_t>(level ? drivers | s->bit : drivers & ~s->bit);
    level = drivers != 0;
  }
  if (s->masterBit != 0) {
    s->pics->setMasterInput(s->masterBit, level);
  } else {
    s->pics->setIrq(s->irq, level);
  }
}

void Machine::setIrqSource(int index, bool level) {
  driveIrq(&sources_[index], level);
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
  // Detach the processor before its controller is destroyed. The old machine must also go before
  // the new one is built, or its destructor would release the ports just claimed.
  cpu::setInterruptController(nullptr);
  instance.reset();
  machine();
}

}  // namespace platform::hw
