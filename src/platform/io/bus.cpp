#include "platform/io/bus.h"

namespace platform::io {

namespace detail {

std::uint8_t readVirtual(PortDevice* device, std::uint16_t offset) {
  return device->read(offset);
}
void writeVirtual(PortDevice* device, std::uint16_t offset, std::uint8_t value) {
  device->write(offset, value);
}

void claimWith(std::uint16_t first, std::uint16_t count, PortDevice* device, PortReader read,
               PortWriter write) {
  for (std::size_t a = first; a < std::size_t{first} + count && a < kAddresses; ++a) {
    bus.table[a] = Claim{read, write, device, first};
  }
}

}  // namespace detail

void release(std::uint16_t first, std::uint16_t count) {
  for (std::size_t a = first; a < std::size_t{first} + count && a < detail::kAddresses; ++a) {
    detail::bus.table[a] = detail::Claim{};
  }
}

void setObserver(BusObserver* o) {
  detail::bus.observer = o;
}

void resetBus() {
  detail::bus.table.fill(detail::Claim{});
  detail::bus.observer = nullptr;
}

}  // namespace platform::io
