#pragma once
// The I/O bus: IN and OUT on 16-bit port addresses, dispatched through a
// flat table to the device that claims each address. An unclaimed address
// reads 0xFF and ignores writes, as an empty ISA slot does.

#include <cstdint>

namespace platform::io {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  // offset = port address minus the first address of the claim.
  virtual std::uint8_t read(std::uint16_t offset) = 0;
  virtual void write(std::uint16_t offset, std::uint8_t value) = 0;
};

// Claims count addresses from first for the device (a later claim of the
// same address replaces the earlier one).
void claim(std::uint16_t first, std::uint16_t count, PortDevice* device);
void release(std::uint16_t first, std::uint16_t count);

std::uint8_t inb(std::uint16_t port);
void outb(std::uint16_t port, std::uint8_t value);

// Tests: sees every access after it is done (reads with the value read).
class BusObserver {
 public:
  virtual ~BusObserver() = default;
  virtual void onRead(std::uint16_t port, std::uint8_t value) = 0;
  virtual void onWrite(std::uint16_t port, std::uint8_t value) = 0;
};
void setObserver(BusObserver* observer);

// Tests: every address unclaimed, no observer.
void resetBus();

}  // namespace platform::io
