#pragma once
// The I/O bus: IN and OUT on 16-bit port addresses, dispatched through a
// flat table to the device that claims each address. An unclaimed address
// reads 0xFF and ignores writes, as an empty ISA slot does.
//
// The table holds, per address, the device and a pair of plain functions
// that reach it: claimDirect binds them to the device's own class, and
// claimRegister to one register's own code, so a port access is one
// indirect call that each call site predicts.

#include <array>
#include <cstdint>
#include <memory>

namespace platform::io {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  // offset = port address minus the first address of the claim.
  virtual std::uint8_t read(std::uint16_t offset) = 0;
  virtual void write(std::uint16_t offset, std::uint8_t value) = 0;
};

// Tests: sees every access after it is done (reads with the value read).
// While one watches, every address of the table goes through it, so the
// accesses of a program that is not watched test nothing for it.
class BusObserver {
 public:
  virtual ~BusObserver() = default;
  virtual void onRead(std::uint16_t port, std::uint8_t value) = 0;
  virtual void onWrite(std::uint16_t port, std::uint8_t value) = 0;
};

using PortReader = std::uint8_t (*)(PortDevice* device, std::uint16_t offset);
using PortWriter = void (*)(PortDevice* device, std::uint16_t offset, std::uint8_t value);

namespace detail {

std::uint8_t readVirtual(PortDevice* device, std::uint16_t offset);
void writeVirtual(PortDevice* device, std::uint16_t offset, std::uint8_t value);

template <typename Device>
std::uint8_t readAs(PortDevice* device, std::uint16_t offset) {
  return static_cast<Device*>(device)->Device::read(offset);
}
template <typename Device>
void writeAs(PortDevice* device, std::uint16_t offset, std::uint8_t value) {
  static_cast<Device*>(device)->Device::write(offset, value);
}

// An unclaimed address has no functions (so the table is all zeros).
struct Claim {
  PortReader read = nullptr;
  PortWriter write = nullptr;
  PortDevice* device = nullptr;
  // The address minus the first of its claim, kept per address so that an
  // access loads it rather than works it out.
  std::uint16_t offset = 0;
};

inline constexpr std::size_t kAddresses = 0x10000;
// The longest PortRun; that many entries past the last address stay
// unclaimed, so a run near the top reads 0xFF there.
inline constexpr std::size_t kRunLength = 8;

using ClaimTable = std::array<Claim, kAddresses + kRunLength>;

struct Bus {
  ClaimTable table{};
  BusObserver* observer = nullptr;
  // While an observer watches: the claims, with table routing every
  // address through the observer.
  std::unique_ptr<ClaimTable> watched;
};
inline Bus bus;

void claimWith(std::uint16_t first, std::uint16_t count, PortDevice* device, PortReader read,
               PortWriter write);

}  // namespace detail

// Claims count addresses from first for the device (a later claim of the
// same address replaces the earlier one).
inline void claim(std::uint16_t first, std::uint16_t count, PortDevice* device) {
  detail::claimWith(first, count, device, detail::readVirtual, detail::writeVirtual);
}
// The same, with calls bound to Device's own read and write.
template <typename Device>
void claimDirect(std::uint16_t first, std::uint16_t count, Device* device) {
  detail::claimWith(first, count, device, detail::readAs<Device>, detail::writeAs<Device>);
}
// One address for the device, reached through its own functions (called
// with offset 0; a null one reads 0xFF or ignores the write).
inline void claimRegister(std::uint16_t address, PortDevice* device, PortReader read,
                          PortWriter write) {
  detail::claimWith(address, 1, device, read, write);
}
void release(std::uint16_t first, std::uint16_t count);

// Always inline: a driver makes about ten port accesses for every byte it
// sends, and each is then one load and one indirect call at its site.
[[gnu::always_inline]] inline std::uint8_t inb(std::uint16_t port) {
  const detail::Claim& c = detail::bus.table[port];
  return c.read != nullptr ? c.read(c.device, c.offset) : 0xFF;
}

[[gnu::always_inline]] inline void outb(std::uint16_t port, std::uint8_t value) {
  const detail::Claim& c = detail::bus.table[port];
  if (c.write != nullptr) c.write(c.device, c.offset, value);
}

// The eight addresses from first, for a driver that makes several
// accesses to one device in a row (interrupt service, a kick): where their
// entries are is found once, and each access still runs what the table
// holds for its address then. A run that would pass the last address
// reads 0xFF and ignores writes there instead of wrapping to address 0.
class PortRun {
 public:
  explicit PortRun(std::uint16_t first) : claims_(&detail::bus.table[first]) {}

  [[gnu::always_inline]] std::uint8_t in(std::uint16_t offset) const {
    const detail::Claim& c = claims_[offset % detail::kRunLength];
    return c.read != nullptr ? c.read(c.device, c.offset) : 0xFF;
  }
  [[gnu::always_inline]] void out(std::uint16_t offset, std::uint8_t value) const {
    const detail::Claim& c = claims_[offset % detail::kRunLength];
    if (c.write != nullptr) c.write(c.device, c.offset, value);
  }

 private:
  const detail::Claim* claims_;
};

void setObserver(BusObserver* observer);

// Tests: every address unclaimed, no observer.
void resetBus();

}  // namespace platform::io
