#pragma once
// A port without a UART for the sender's tests and fuzzing: the driver
// table filled with in-memory operations. What the sender writes waits in
// the port's own output ring until the far end takes it; what the far end
// says waits in a queue until the sender reads it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port.h"

namespace zmodem_test {

class MemoryPort {
 public:
  explicit MemoryPort(std::uint16_t outSize = 5000, std::int32_t baud = 9600);
  ~MemoryPort();
  MemoryPort(const MemoryPort&) = delete;
  MemoryPort& operator=(const MemoryPort&) = delete;

  serial::PortRecord* port() { return &record_; }

  // The far end: its bytes for the sender, and what the sender has written
  // since the last take (taking empties the output ring).
  void feed(std::string_view bytes);
  std::string take();
  bool carrier = true;

 private:
  serial::PortRecord record_;
  std::vector<std::uint8_t> ring_;
  serial::PortDriver saved_;
};

// The one port whose driver is installed (the table has no context).
MemoryPort& currentMemoryPort();

}  // namespace zmodem_test
