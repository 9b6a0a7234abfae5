/*
 * Edits the claim table that port accesses look up, and reroutes it while an observer is set.
 * During that time the real claims sit in a copy, bus.watched, and the table leads to observedRead
 * and observedWrite. Claims and releases go through claims(), so they change the copy then and
 * outlast the observer.
 */
#include "platform/io/bus.h"

namespace platform::io {

namespace detail {

std::uint8_t readVirtual(PortDevice* device, std::uint16_t offset) {
  return device->read(offset);
}
void writeVirtual(PortDevice* device, std::uint16_t offset, std::uint8_t value) {
  device->write(offset, value);
}

namespace {

// An observed address: claimed with no device and its own address as the
// offset, so the offset these get is the address.
std::uint8_t observedRead(PortDevice*, std::uint16_t port) {
  const Claim& c = (*bus.watched)[port];
  const std::uint8_t value = c.read != nullptr ? c.read(c.device, c.offset) : 0xFF;
  bus.observer->onRead(port, value);
  return value;
}

void observedWrite(PortDevice*, std::uint16_t port, std::uint8_t value) {
  const Claim& c = (*bus.watched)[port];
  if (c.write != nullptr) c.write(c.device, c.offset, value);
  bus.observer->onWrite(port, value);
}


// The table that holds the claims themselves.
ClaimTable& claims() {
  return bus.watched ? *bus.watched : bus.table;
}

}  // namespace

void claimWith(std::uint16_t first, std::uint16_t count, PortDevice* device, PortReader read,
               PortWriter write) {
  ClaimTable& table = claims();
  // The sum is made in size_t so that it cannot wrap at 16 bits: first 0xFFFC with count 8 claims
  // 0xFFFC to 0xFFFF and leaves address 0 alone.
  for (std::size_t a = first; a < std::size_t{first} + count && a < kAddresses; ++a) {
    table[a] = Claim{read, write, device, static_cast<std::uint16_t>(a - first)};
  }
}

}  // namespace detail

void release(std::uint16_t first, std::uint16_t count) {
  detail::ClaimTable& table = detail::claims();
  for (std::size_t a = first; a < std::size_t{first} + count && a < detail::kAddresses; ++a) {
    table[a] = detail::Claim{};
  }
}

void setObserver(BusObserver* o) {
  detail::Bus& bus = detail::bus;
  // A second observer only replaces the pointer. Copying again would save the observing entries as
  // claims, and observedRead would call itself.
  if (o != nullptr && !bus.watched) {
    bus.watched = std::make_unique<detail::ClaimTable>(bus.table);
    for (std::size_t a = 0; a < detail::kAddresses; ++a) {
      bus.table[a] = detail::Claim{detail::observedRead, detail::observedWrite, nullptr,
                                   static_cast<std::uint16_t>(a)};
    }
  } else if (o == nullptr && bus.watched) {
    bus.table = *bus.watched;
    bus.watched.reset();
  }
  bus.observer = o;
}

void resetBus() {
  // This comes first because a copy left in place would still hold the old claims and be the one
  // claims() picks.
  setObserver(nullptr);
  detail::bus.table.fill(detail::Claim{});
}

}  // namespace platform::io
