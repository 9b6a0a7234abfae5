#pragma once
// The wiring of the virtual PC: the 8259 pair, and the UART of each COM
// port at its base address and IRQ line. Chips know nothing of where they
// sit; this is the one place that does.

#include <array>
#include <cstdint>
#include <memory>

#include "base/com_ports.h"
#include "platform/hw/pic8259.h"
#include "platform/hw/serial_line.h"
#include "platform/hw/uart16550.h"

namespace platform::hw {

inline constexpr int kSerialPortCount = base::kComPortCount;

struct SerialPortPlacement {
  std::uint16_t base = 0;
  int irq = 0;
};

// Where the cards sit at power-on.
inline constexpr std::array<SerialPortPlacement, kSerialPortCount> kDefaultPlacement = [] {
  std::array<SerialPortPlacement, kSerialPortCount> places{};
  for (int i = 0; i < kSerialPortCount; ++i) {
    places[i] = {base::kComPlaces[i].base, base::kComPlaces[i].irq};
  }
  return places;
}();

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  PicPair& pics() { return pics_; }

  // Plugs a UART in for COM(index + 1) at its default place, its line side
  // on line (which must outlive it, or be detached first). Removing it
  // hands a byte still held in THR to the line.
  Uart16550& installSerialPort(int index, UartVariant variant, SerialLine* line,
                               UartReset reset = {});
  void removeSerialPort(int index);
  // The card's jumpers: moves an installed UART to another base and IRQ.
  void moveSerialPort(int index, std::uint16_t base, int irq);
  Uart16550* serialPort(int index);
  SerialPortPlacement placement(int index) const { return placement_[index]; }

 private:
  // The IRQ wire of one port, resolved when the port is placed: the
  // drivers of its line and its bit among them, so that a level change
  // is a few bit operations.
  struct IrqSource {
    PicPair* pics = nullptr;
    std::uint8_t* drivers = nullptr;  // null: the IRQ is off the controllers
    int irq = 0;
    std::uint8_t bit = 0;
    std::uint8_t masterBit = 0;  // the IRQ's bit on the master, 0 for a slave IRQ
    bool alone = true;           // no other port is plugged in on the same IRQ
  };
  static void driveIrq(void* source, bool level);
  // After a port is plugged in, moved or removed.
  void placeIrqSources();
  // A port alone on a master line sets its input inline; the others go
  // through driveIrq.
  IrqWire wireOf(int index);
  void setIrqSource(int index, bool level);
  void unplug(int index);

  PicPair pics_;
  std::array<std::unique_ptr<Uart16550>, kSerialPortCount> uarts_;
  std::array<SerialPortPlacement, kSerialPortCount> placement_ = kDefaultPlacement;
  std::array<IrqSource, kSerialPortCount> sources_{};
  // Per IRQ line, one bit for every port that drives it high (wired OR).
  static_assert(kSerialPortCount <= 8);
  std::array<std::uint8_t, 16> irqDrivers_{};
};

// The machine of the program, built on first use; it is the processor's
// interrupt controller from then on.
Machine& machine();

// Tests: a fresh machine (every UART unplugged, controllers reset).
void resetMachine();

}  // namespace platform::hw
