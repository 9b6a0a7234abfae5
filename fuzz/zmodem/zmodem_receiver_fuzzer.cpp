// Random bytes from a receiver. The header reader finds the same headers
// whether they come at once or a byte at a time; the send state machine,
// fed the bytes a piece at each wait on the test clock with a file served
// from memory, always ends, never with an internal status, and never reads
// outside its buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bios/idle.h"
#include "platform/hw/clock.h"
#include "serial/port.h"
#include "zmodem/framing.h"
#include "zmodem/header_reader.h"
#include "zmodem/memory_port.h"
#include "zmodem/send_state_machine.h"
#include "zmodem/status.h"

namespace {

using zmodem_test::MemoryPort;

// What the reader reports along the way, apart from "nothing waiting".
std::vector<std::uint32_t> readAll(MemoryPort& port, zmodem::ZmodemSender& z,
                                   const std::uint8_t* data, std::size_t size, std::size_t piece) {
  std::vector<std::uint32_t> seen;
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = std::min(piece, size - at);
    port.feed({reinterpret_cast<const char*>(data + at), n});
    at += n;
    while (serial::portByteReady(port.port())) {
      zmodem::readHeader(z);
      const std::uint16_t status = serial::portError;
      if (status == zmodem::kHeaderComplete) {
        seen.push_back(std::uint32_t{z.rxType} << 24 | zmodem::fromHeader(z.rxHeader) >> 8);
        z.readerState = zmodem::ReaderState::kHunting;
      } else if (status != zmodem::kNoHeaderYet && status != serial::kPortBufferEmpty) {
        seen.push_back(0x10000000u | status);
      }
    }
  }
  return seen;
}

const std::uint8_t* feedData = nullptr;
std::size_t feedSize = 0;
std::size_t feedAt = 0;
std::size_t feedPiece = 1;
MemoryPort* feedPort = nullptr;

// The receiver: a piece of the input at each wait; what the sender wrote
// goes nowhere.
void idle(int maxMs) {
  feedPort->take();
  if (feedAt < feedSize) {
    const std::size_t n = std::min(feedPiece, feedSize - feedAt);
    feedPort->feed({reinterpret_cast<const char*>(feedData + feedAt), n});
    feedAt += n;
  }
  platform::hw::advanceTestClock(maxMs > 0 ? maxMs : 1);
}

// Once the input is used up the sysop gives up, so every run is short.
bool inputUsedUp() {
  return feedAt >= feedSize && !serial::portByteReady(feedPort->port());
}

const std::string memoryFile = [] {
  std::string bytes(5000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}();

bool nextFile(zmodem::ProtocolTransfer& t, zmodem::FileName& name) {
  serial::portError = serial::kPortOk;
  if (!t.firstSearch) return false;
  t.firstSearch = false;
  name.assign("FUZZ.BIN");
  return true;
}

void openFile(zmodem::ProtocolTransfer& t) {
  serial::portError = serial::kPortOk;
  t.fileSize = static_cast<std::int32_t>(memoryFile.size());
  t.bytesRemaining = t.fileSize;
  t.fileTime = 0x5A2C6000;
  t.fileOpen = true;
}

bool readBlock(zmodem::ProtocolTransfer& t, std::uint8_t* block, std::uint16_t& length) {
  serial::portError = serial::kPortOk;
  if (length > 1024) std::abort();
  const std::size_t p = t.filePosition;
  if (p >= memoryFile.size()) {
    length = 0;
    return true;
  }
  const std::size_t n = std::min<std::size_t>(length, memoryFile.size() - p);
  std::memcpy(block, memoryFile.data() + p, n);
  length = static_cast<std::uint16_t>(n);
  return p + n >= memoryFile.size();
}

void closeFile(zmodem::ProtocolTransfer& t) {
  t.fileOpen = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const bool clock = [] {
    platform::hw::useTestClock({2026, 1, 1, 4, 12, 0, 0, 0});
    return true;
  }();
  (void)clock;
  const std::size_t piece = 1 + data[0] % 64;
  ++data;
  --size;

  MemoryPort port;
  zmodem::ZmodemSender* z = zmodem::createZmodemSender(port.port());
  if (z == nullptr) std::abort();
  const std::vector<std::uint32_t> whole = readAll(port, *z, data, size, size);
  zmodem::destroyZmodemSender(z);
  z = zmodem::createZmodemSender(port.port());
  if (readAll(port, *z, data, size, 1) != whole) std::abort();
  zmodem::destroyZmodemSender(z);

  z = zmodem::createZmodemSender(port.port());
  zmodem::ProtocolTransfer& t = *z->transfer;
  t.nextFileProc = nextFile;
  t.openFileProc = openFile;
  t.readBlockProc = readBlock;
  t.closeFileProc = closeFile;
  zmodem::setFileMask(*z, "FUZZ.BIN");
  feedData = data;
  feedSize = size;
  feedAt = 0;
  feedPiece = piece;
  feedPort = &port;
  port.port()->abortCheck = inputUsedUp;
  platform::bios::installIdleService(idle);
  const std::uint16_t status = zmodem::runZmodemSend(*z);
  platform::bios::installIdleService(nullptr);
  if (status == zmodem::kHeaderComplete || status == zmodem::kNoHeaderYet) std::abort();
  if (t.fileOpen) std::abort();
  zmodem::destroyZmodemSender(z);
  return 0;
}
