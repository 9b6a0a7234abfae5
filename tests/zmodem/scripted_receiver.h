#pragma once
// A Zmodem receiver written for the tests: it decodes what the sender puts
// on a memory port (headers of all three forms, data subpackets with their
// CRCs checked) into events, and a script answers each event. Runs as the
// idle service, so the sender meets it whenever it waits; with the test
// clock, a wait with nothing to do lets the time pass.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zmodem/memory_port.h"

namespace zmodem_test {

struct Event {
  enum class Kind { kHeader, kSubpacket, kOther };
  Kind kind = Kind::kOther;
  char format = 0;  // 'A', 'B' or 'C' for a header; 'A' or 'C' for a subpacket
  std::uint8_t type = 0;
  std::uint8_t p[4] = {};
  std::uint32_t position() const {
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  }
  std::string data;  // a subpacket's bytes, escapes undone
  std::uint8_t frameEnd = 0;
  bool crcOk = true;
  std::string raw;  // other bytes: attention, "OO", the cancel sequence
};

class ScriptedReceiver {
 public:
  using Script = std::function<void(ScriptedReceiver&, const Event&)>;

  ScriptedReceiver(MemoryPort& port, Script script);
  ~ScriptedReceiver();

  // Answers as a receiver would write them.
  void hexHeader(std::uint8_t type, std::uint32_t value);
  void hexHeaderFlags(std::uint8_t type, std::uint8_t p0, std::uint8_t p1, std::uint8_t p2,
                      std::uint8_t p3);
  void raw(std::string_view bytes);

  // Everything decoded so far, in order.
  const std::vector<Event>& events() const { return events_; }
  std::vector<Event> headers(std::uint8_t type) const;
  std::vector<Event> subpackets() const;
  // Every byte the sender wrote.
  const std::string& wire() const { return wire_; }

  // Takes and decodes what the sender wrote, runs the script.
  void serve();

 private:
  bool parseOne();
  MemoryPort& port_;
  Script script_;
  std::string wire_;
  std::size_t cursor_ = 0;
  bool inData_ = false;
  char dataFormat_ = 'C';
  std::vector<Event> events_;
};

// The CRC-16 a receiver sends for the bytes (the sender's check).
std::uint16_t crc16Of(std::string_view bytes);

}  // namespace zmodem_test
