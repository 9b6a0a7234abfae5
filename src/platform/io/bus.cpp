#include "platform/io/bus.h"

#include <array>

namespace platform::io {
namespace {

struct Claim {
  PortDevice* device = nullptr;
  std::uint16_t first = 0;
};

constexpr std::size_t kAddresses = 0x10000;
std::array<Claim, kAddresses> table{};
BusObserver* observer = nullptr;

}  // namespace

void claim(std::uint16_t first, std::uint16_t count, PortDevice* device) {
  for (std::size_t a = first; a < std::size_t{first} + count && a < kAddresses; ++a) {
    table[a] = Claim{device, first};
  }
}

void release(std::uint16_t first, std::uint16_t count) {
  for (std::size_t a = first; a < std::size_t{first} + count && a < kAddresses; ++a) {
    table[a] = Claim{};
  }
}

std::uint8_t inb(std::uint16_t port) {
  const Claim& c = table[port];
  const std::uint8_t value =
      c.device != nullptr ? c.device->read(static_cast<std::uint16_t>(port - c.first)) : 0xFF;
  if (observer != nullptr) observer->onRead(port, value);
  return value;
}

void outb(std::uint16_t port, std::uint8_t value) {
  const Claim& c = table[port];
  if (c.device != nullptr) c.device->write(static_cast<std::uint16_t>(port - c.first), value);
  if (observer != nullptr) observer->onWrite(port, value);
}

void setObserver(BusObserver* o) {
  observer = o;
}

void resetBus() {
  table.fill(Claim{});
  observer = nullptr;
}

}  // namespace platform::io
