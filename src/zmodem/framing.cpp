#include "zmodem/framing.h"

#include "serial/port.h"
#include "zmodem/block_crc.h"
#include "zmodem/crc.h"
#include "zmodem/frame_trace.h"

namespace zmodem {

namespace {


constexpr char kHexDigits[] = "0123456789abcdef";

constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;

serial::PortRecord* port(ZmodemSender& z) {
  return z.transfer->port;
}

void put(ZmodemSender& z, std::uint8_t byte) {
  serial::portPutByte(port(z), byte);
}

void putHex(ZmodemSender& z, std::uint8_t byte) {
  put(z, static_cast<std::uint8_t>(kHexDigits[byte >> 4]));
  put(z, static_cast<std::uint8_t>(kHexDigits[byte & 0x0F]));
}

void crcStart(ZmodemSender& z) {
  z.transfer->crcRegister = z.crc32Active ? kCrc32Start : 0;
}

void crcFeed(ZmodemSender& z, std::uint8_t byte) {
  std::uint32_t& crc = z.transfer->crcRegister;
  crc = z.crc32Active ? crc32Update(byte, crc) : crc16Update(byte, static_cast<std::uint16_t>(crc));
}

// The table step appends each byte behind the register, so the value to
// send comes out after two zero bytes more.
std::uint16_t finishCrc16(std::uint32_t crc) {
  return crc16Update(0, crc16Update(0, static_cast<std::uint16_t>(crc)));
}

// A finished register as the bytes that go out, in their order: CRC-32
// least significant first, CRC-16 most significant first. Returns how many.
int crcWireBytes(bool crc32, std::uint32_t crc, std::uint8_t* out) {
  if (crc32) {
    const std::uint32_t value = ~crc;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return 4;
  }
  const std::uint16_t value = finishCrc16(crc);
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value & 0xFF);
  return 2;
}

}  // namespace

namespace {

using EscapeTable = std::array<Escape, 256>;

constexpr EscapeTable makeEscapeTable(std::uint8_t flags) {
  EscapeTable table{};
  for (int b = 0; b < 256; ++b) {
    Escape e = Escape::kRaw;
    switch (b) {
      case 0x10:
      case 0x11:
      case 0x13:
      case 0x18:
      case 0x90:
      case 0x91:
      case 0x93:
      // A receiver hunting for a header clears bit 7, so a raw 0x98 is a
      // ZDLE to it: "*", 0x98, "C" in the data would start a header there.
      case 0x98:
        e = Escape::kAlways;
        break;
      case 0x0D:
      case 0x8D:
        e = Escape::kAfterAt;
        break;
      default:
        break;
    }
    // A receiver that asks for control bytes escaped drops the raw ones.
    if ((flags & kEscCtl) != 0 && (b & 0x60) == 0) e = Escape::kAlways;
    table[static_cast<std::size_t>(b)] = e;
  }
  return table;
}

// The plain table and the one with control bytes escaped, made by the
// compiler, so that a start builds neither.
constexpr std::array<EscapeTable, 2> escapeTables = {makeEscapeTable(0), makeEscapeTable(kEscCtl)};

std::size_t tableIndex(std::uint8_t flags) {
  return (flags & kEscCtl) != 0 ? 1u : 0u;
}

}  // namespace

void setEscapeFlags(ZmodemSender& z, std::uint8_t flags) {
  // ESC8 is not honoured: escaping keeps bit 7, so it could not make a
  // 7-bit stream, and no receiver here asks for it.
  z.escapeFlags = static_cast<std::uint8_t>(flags & kEscCtl);
  z.escapeTable = escapeTables[tableIndex(z.escapeFlags)];
}

int escapeByte(ZmodemSender& z, std::uint8_t byte, std::uint8_t* out) {
  const Escape e = z.escapeTable[byte];
  if (e == Escape::kAlways || (e == Escape::kAfterAt && (z.lastSent & 0x7F) == '@')) {
    out[0] = kZdle;
    out[1] = byte == 0xFF ? kZrub1 : static_cast<std::uint8_t>(byte ^ 0x40);
    z.lastSent = out[1];
    return 2;
  }
  out[0] = byte;
  z.lastSent = byte;
  return 1;
}

void sendEscaped(ZmodemSender& z, std::uint8_t byte) {
  std::uint8_t out[2];
  const int n = escapeByte(z, byte, out);
  for (int i = 0; i < n; ++i) put(z, out[i]);
}

void sendHexHeader(ZmodemSender& z, std::uint8_t type) {
  if (frameTraceOn()) traceHeaderSent(type, z.txHeader, "hex");
  const bool saved = z.crc32Active;
  z.crc32Active = false;
  serial::portPutString(port(z),
                        "**\x18"
                        "B");
  crcStart(z);
  putHex(z, type);
  crcFeed(z, type);
  for (const std::uint8_t b : z.txHeader) {
    putHex(z, b);
    crcFeed(z, b);
  }
  const std::uint16_t crc = finishCrc16(z.transfer->crcRegister);
  putHex(z, static_cast<std::uint8_t>(crc >> 8));
  putHex(z, static_cast<std::uint8_t>(crc & 0xFF));
  put(z, '\r');
  put(z, 0x8A);
  if (type != kZack && type != kZfin) put(z, kXon);
  z.crc32Active = saved;
}

void sendBinaryHeader(ZmodemSender& z, std::uint8_t type) {
  z.crc32Active = z.crc32Negotiated;
  if (frameTraceOn()) traceHeaderSent(type, z.txHeader, z.crc32Active ? "bin32" : "bin16");
  put(z, kZpad);
  put(z, kZdle);
  put(z, z.crc32Active ? kZbin32 : kZbin);
  crcStart(z);
  sendEscaped(z, type);
  crcFeed(z, type);
  for (const std::uint8_t b : z.txHeader) {
    sendEscaped(z, b);
    crcFeed(z, b);
  }
  sendCrc(z);
}

void sendCrc(ZmodemSender& z) {
  std::uint8_t bytes[4];
  const int n = crcWireBytes(z.crc32Active, z.transfer->crcRegister, bytes);
  for (int i = 0; i < n; ++i) sendEscaped(z, bytes[i]);
}

void buildDataSubpacket(ZmodemSender& z, std::span<const std::uint8_t> data) {
  z.crc32Active = z.crc32Negotiated;
  const std::size_t n = data.size() < kMaxBlock ? data.size() : kMaxBlock;
  if (z.crc32Active) {
    z.dataCrc = crc32Block(kCrc32Start, data.first(n));
  } else {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) crc = crc16Update(data[i], crc);
    z.dataCrc = crc;
  }
  std::uint8_t* const start = z.workBuffer;
  std::uint8_t* out = start;
  // The shared read-only table: the sender's copy of it, which lies among
  // the buffers this loop writes, measured slower.
  const Escape* const table = escapeTables[tableIndex(z.escapeFlags)].data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    const Escape e = table[b];
    if (e == Escape::kRaw) [[likely]] {
      *out++ = b;
      continue;
    }
    // What went on the line last is the byte just written, or before the
    // block the writer's memory.
    const std::uint8_t last = out == start ? z.lastSent : out[-1];
    if (e == Escape::kAlways || (last & 0x7F) == '@') {
      *out++ = kZdle;
      *out++ = b == 0xFF ? kZrub1 : static_cast<std::uint8_t>(b ^ 0x40);
    } else {
      *out++ = b;
    }
  }
  if (out != start) z.lastSent = out[-1];
  z.transfer->crcRegister = z.dataCrc;
  z.workLength = static_cast<std::uint16_t>(out - z.workBuffer);
  z.dataLength = static_cast<std::uint16_t>(n);
}

int subpacketCrcBytes(const ZmodemSender& z, std::uint8_t frameEnd, std::uint8_t* out) {
  const std::uint32_t crc = z.crc32Negotiated
                                ? crc32Update(frameEnd, z.dataCrc)
                                : crc16Update(frameEnd, static_cast<std::uint16_t>(z.dataCrc));
  return crcWireBytes(z.crc32Negotiated, crc, out);
}

void sendDataSubpacket(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  if (frameTraceOn()) traceSubpacket(t.filePosition, z.dataLength, z.frameEnd);
  // Reading a hex header since the build may have switched the kind.
  z.crc32Active = z.crc32Negotiated;
  t.crcRegister = z.dataCrc;
  if (z.workLength > 0) {
    std::uint16_t written = 0;
    serial::portPutBlock(t.port, {z.workBuffer, z.workLength}, written);
  }
  crcFeed(z, z.frameEnd);
  put(z, kZdle);
  put(z, z.frameEnd);
  sendCrc(z);
  if (z.frameEnd == kZcrcw) put(z, kXon);
  t.filePosition += z.dataLength;
  t.bytesTransferred += z.dataLength;
  t.bytesRemaining -= z.dataLength;
  t.refreshNow = true;
}

Header toHeader(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::uint32_t fromHeader(const Header& h) {
  return std::uint32_t{h[0]} | std::uint32_t{h[1]} << 8 | std::uint32_t{h[2]} << 16 |
         std::uint32_t{h[3]} << 24;
}

}  // namespace zmodem
