/*
 * Lets code written for a serial port run without hardware, by filling the driver table with
 * in-memory functions. Constructing a MemoryPort installs that table in the global
 * serial::portDriver, and the destructor puts the saved one back. What the sender writes goes
 * round a ring owned by the port object and leaves through take(). What feed() adds waits in a
 * file-level queue, because the driver functions get only a port record and no object.
 */
#include "zmodem/memory_port.h"

#include <cstring>
#include <stdexcept>

namespace zmodem_test {

namespace {

// Set while a port exists. The modem status function reads the carrier through it, and the
// constructor uses it to refuse a second port.
MemoryPort* current = nullptr;
// The far end's bytes, taken from the front (a vector and a read index:
// cheap enough for the fuzzer's thousands of runs a second).
struct Input {
  std::vector<std::uint8_t> bytes;
  std::size_t head = 0;
  bool empty() const { return head >= bytes.size(); }
  std::size_t size() const { return bytes.size() - head; }
  std::uint8_t pop() {
    const std::uint8_t b = bytes[head++];
    // Taking the last byte resets head, so the vector's storage is used again from the front.
    if (head == bytes.size()) clear();
    return b;
  }
  void clear() {
    bytes.clear();
    head = 0;
  }
};
Input input;

void advance(std::uint8_t*& p, serial::PortRecord* r) {
  // outEnd is one past the last byte: in a ring of 4, the step from index 3 goes back to index 0.
  if (++p == r->outEnd) p = r->outStart;
}

serial::PortDriver memoryDriver() {
  // Starts as a copy of the installed table, so an entry not replaced below keeps its present
  // function.
  serial::PortDriver d = serial::portDriver;
  d.portGetByte = [](serial::PortRecord* p, std::uint8_t& byte) {
    serial::portError = serial::kPortOk;
    if (input.empty()) {
      byte = 0xFF;
      serial::reportPortError(p, serial::kReportedOffset + serial::kPortBufferEmpty);
      serial::portError = serial::kPortBufferEmpty;
      return;
    }
    byte = input.pop();
  };
  d.portByteReady = [](serial::PortRecord*) { return !input.empty(); };
  d.portPutByte = [](serial::PortRecord* p, std::uint8_t byte) {
    serial::portError = serial::kPortOk;
    // The count tells a full ring from an empty one, since head equals tail in both. A byte that
    // finds the ring full is reported and dropped.
    if (p->outCount >= p->outSize) {
      serial::reportPortError(p, serial::kReportedOffset + serial::kPortBufferFull);
      return;
    }
    *p->outHead = byte;
    advance(p->outHead, p);
    ++p->outCount;
  };
  d.portStartTransmit = [](serial::PortRecord*) {};
  d.portCanSend = [](serial::PortRecord* p) { return p->outCount < p->outSize; };
  d.portSendBreak = [](serial::PortRecord*) {};
  d.portReportError = serial::reportPortError;
  d.portModemStatus = [](serial::PortRecord*) -> std::uint8_t {
    return current->carrier ? serial::kModemStatusDcd : 0;
  };
  d.portBufferStatus = [](serial::PortRecord* p, std::uint16_t& inFree, std::uint16_t& outFree,
                          std::uint16_t& inUsed, std::uint16_t& outUsed) {
    inUsed = static_cast<std::uint16_t>(input.size());
    inFree = 0;
    outUsed = p->outCount;
    outFree = static_cast<std::uint16_t>(p->outSize - p->outCount);
  };
  d.portFlush = [](serial::PortRecord* p, bool in, bool out) {
    if (in) input.clear();
    if (out) {
      p->outTail = p->outHead;
      p->outCount = 0;
    }
  };
  return d;
}

}  // namespace

MemoryPort::MemoryPort(std::uint16_t outSize, std::int32_t baud) : ring_(outSize) {
  // Thrown before any global changes, so the port that already exists keeps working.
  if (current != nullptr) throw std::logic_error("one memory port at a time");
  current = this;
  input.clear();
  input.bytes.reserve(65536);
  record_.outSize = outSize;
  record_.inSize = 5000;
  record_.baud = baud;
  record_.outStart = record_.outHead = record_.outTail = ring_.data();
  record_.outEnd = ring_.data() + ring_.size();
  saved_ = serial::portDriver;
  serial::portDriver = memoryDriver();
}

MemoryPort::~MemoryPort() {
  serial::portDriver = saved_;
  input.clear();
  current = nullptr;
}

void MemoryPort::feed(std::string_view bytes) {
  const std::size_t old = input.bytes.size();
  input.bytes.resize(old + bytes.size());
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!bytes.empty()) std::memcpy(input.bytes.data() + old, bytes.data(), bytes.size());
}

std::string MemoryPort::take() {
  std::string out;
  out.reserve(record_.outCount);
  while (record_.outCount > 0) {
    out.push_back(static_cast<char>(*record_.outTail));
    advance(record_.outTail, &record_);
    --record_.outCount;
  }
  return out;
}

MemoryPort& currentMemoryPort() {
  return *current;
}

}  // namespace zmodem_test
