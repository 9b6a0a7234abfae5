/*
 * Finds and checks the headers that arrive from the receiver, taking bytes while the port has
 * them. readHeader runs a state machine: the preamble states look for ZPAD, ZDLE and a kind byte,
 * then a body state collects the type, four header bytes and the CRC. The state, indexes,
 * half-read bytes and CAN count live in ZmodemSender, so a call that runs out of bytes returns and
 * the next one goes on from there. The outcome is left in portError.
 */
#include "zmodem/header_reader.h"

#include "serial/port.h"
#include "zmodem/crc.h"
#include "zmodem/frame_trace.h"
#include "zmodem/status.h"

namespace zmodem {

namespace {

using serial::portError;

// The same byte value as ZDLE, so the ZDLE of an ordinary header is counted as a CAN too, until
// the byte after it clears the count.
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kCansToCancel = 5;
// What the CRC-32 register holds after a message followed by its own complemented CRC, whatever
// the message was.
constexpr std::uint32_t kCrc32Residue = 0xDEBB20E3u;

using enum ReaderState;

serial::PortRecord* port(ZmodemSender& z) {
  return z.transfer->port;
}

bool waiting(ZmodemSender& z) {
  return serial::portByteReady(port(z));
}

// The return value cannot show a failed read; callers look at portError for that.
std::uint8_t take(ZmodemSender& z) {
  std::uint8_t b = 0;
  serial::portGetByte(port(z), b);
  return b;
}

void cancel(ZmodemSender& z) {
  if (frameTraceOn()) traceCancelled();
  serial::portReportError(port(z), kCancelled);
}

// A byte of the preamble: XON and XOFF skipped, bit 7 cleared, CANs counted.
bool readPlainByte(ZmodemSender& z, std::uint8_t& out) {
  // XON and XOFF leave canCount alone, so flow control between two CANs does not break the run.
  // Bit 7 is cleared only afterwards, which makes 0x98 count as a CAN.
  std::uint8_t b = take(z);
  while ((b == kXon || b == kXoff) && portError == serial::kPortOk) b = take(z);
  if (portError != serial::kPortOk) return false;
  b &= 0x7F;
  if (b == kCan) {
    if (++z.canCount >= kCansToCancel) {
      cancel(z);
      return false;
    }
  } else {
    z.canCount = 0;
  }
  out = b;
  return true;
}

// Returns a digit even when it has just cancelled, so readHexByte has to test portError after each
// call. Only lower-case letters are digits.
int hexDigit(ZmodemSender& z) {
  const std::uint8_t b = take(z);
  if (b == kCan) {
    if (++z.canCount >= kCansToCancel) cancel(z);
  } else {
    z.canCount = 0;
  }
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return 0;  // the header then fails its CRC
}

// One byte of two hex digits; false while its second digit is still due.
bool readHexByte(ZmodemSender& z, std::uint8_t& out) {
  if (!z.nibblePending) {
    z.highNibble = static_cast<std::uint8_t>(hexDigit(z) * 16);
    if (portError == kCancelled) return false;
    // The first digit is kept in highNibble across calls: "1" now and "8" in a later call still
    // give 16 + 8 = 0x18.
    if (!waiting(z)) {
      z.nibblePending = true;
      return false;
    }
  }
  z.nibblePending = false;
  const int low = hexDigit(z);
  if (portError == kCancelled) return false;
  out = static_cast<std::uint8_t>(z.highNibble + low);
  return true;
}

// One byte of a binary body, ZDLE escapes undone; false while the byte
// after a ZDLE is still due, or on a cancel.
bool readEscapedByte(ZmodemSender& z, std::uint8_t& out) {
  if (!z.zdlePending) {
    const std::uint8_t b = take(z);
    if (b != kCan) {
      z.canCount = 0;
      out = b;
      return true;
    }
    if (++z.canCount > kCansToCancel) {
      cancel(z);
      return false;
    }
  }
  // A CAN is a ZDLE here and means nothing without its successor. zdlePending makes the next call
  // start at that successor instead of reading it as a plain byte.
  if (!waiting(z)) {
    z.zdlePending = true;
    return false;
  }
  z.zdlePending = false;
  const std::uint8_t c = take(z);
  if (c == kCan) {
    if (++z.canCount == kCansToCancel) {
      cancel(z);
      return false;
    }
    out = kCan;
    return true;
  }
  z.canCount = 0;
  // A frame end sets portError and is still returned as a byte, so it is counted into the body
  // before readHeader stops on that status.
  switch (c) {
    case kZcrce:
      portError = kSubpacketEndE;
      out = c;
      break;
    case kZcrcg:
      portError = kSubpacketEndG;
      out = c;
      break;
    case kZcrcq:
      portError = kSubpacketEndQ;
      out = c;
      break;
    case kZcrcw:
      portError = kSubpacketEndW;
      out = c;
      break;
    case kZrub0:
      out = 0x7F;
      break;
    case kZrub1:
      out = 0xFF;
      break;
    // Undoes the escaping of escapeByte: 0x11 travels as ZDLE 0x51, and 0x51 ^ 0x40 is 0x11 again.
    default:
      out = static_cast<std::uint8_t>(c ^ 0x40);
      break;
  }
  return true;
}

void crcFeed(ZmodemSender& z, std::uint8_t byte) {
  std::uint32_t& crc = z.rxCrc;
  crc = z.rxCrc32 ? crc32Update(byte, crc)
                  : crc16Update(byte, static_cast<std::uint16_t>(crc));
}

// The received CRC bytes have been fed in like data, so no comparison with a stored CRC is needed:
// a CRC-16 register ends at 0, a CRC-32 register at the residue.
bool headerCrcOk(const ZmodemSender& z) {
  const std::uint32_t crc = z.rxCrc;
  return z.rxCrc32 ? crc == kCrc32Residue : (crc & 0xFFFF) == 0;
}

// Stores the byte at index of a header body; at its last byte, checks it.
void bodyByte(ZmodemSender& z, std::uint8_t index, std::uint8_t byte) {
  crcFeed(z, byte);
  // rxType and rxHeader are overwritten as bytes arrive, before the CRC is known, so they count
  // only once the state is kComplete.
  if (index == 0) {
    z.rxType = byte;
  } else if (index <= 4) {
    z.rxHeader[index - 1] = byte;
  }
  // Index 0 is the type and 1 to 4 the header; the CRC takes 5 and 6, or 5 to 8 for CRC-32.
  const std::uint8_t last = z.rxCrc32 ? 8 : 6;
  if (index != last) return;
  if (headerCrcOk(z)) {
    if (frameTraceOn()) traceHeaderReceived(z.rxType, z.rxHeader, z.rxCrc32);
    z.readerState = kComplete;
  } else {
    if (frameTraceOn()) traceBadHeader(z.rxType, z.rxHeader);
    serial::portReportError(port(z), serial::kReportedOffset + kBadHeaderCrc);
    ++z.transfer->errorTotal;
    z.readerState = kHunting;
  }
}

}  // namespace

void readHeader(ZmodemSender& z) {
  portError = kNoHeaderYet;
  for (;;) {
    // Tested before portError, so a finished header wins over a status left by its last byte.
    // While the state stays kComplete, further calls return here without reading.
    if (z.readerState == kComplete) {
      portError = kHeaderComplete;
      return;
    }
    // Both values mean carry on: the preamble branch puts kNoHeaderYet back, the body branches
    // leave what the port reads set.
    if (portError != serial::kPortOk && portError != kNoHeaderYet) return;
    if (!waiting(z)) {
      // Part of a body read counts as no header yet.
      portError = kNoHeaderYet;
      return;
    }
    std::uint8_t b = 0;
    switch (z.readerState) {
      case kHunting:
      case kPadSeen:
      case kZdleSeen:
        if (!readPlainByte(z, b)) return;
        portError = kNoHeaderYet;
        if (z.readerState == kHunting) {
          if (b == kZpad) z.readerState = kPadSeen;
        } else if (z.readerState == kPadSeen) {
          if (b == kZdle) {
            // A further ZPAD keeps this state, so the two stars of a hex header work like the
            // single one of a binary header.
            z.readerState = kZdleSeen;
          } else if (b != kZpad) {
            z.readerState = kHunting;
          }
        } else if (b == kZbin || b == kZbin32) {
          z.readerState = b == kZbin ? kBinary16 : kBinary32;
          z.binIndex = 0;
          z.zdlePending = false;
        } else if (b == kZhex) {
          z.readerState = kHexBody;
          z.hexIndex = 0;
          z.nibblePending = false;
        } else {
          z.readerState = kHunting;
        }
        break;
      case kBinary16:
      case kBinary32:
        // Leaves the switch, not the function: the top of the loop then tells a cancel from a byte
        // still due.
        if (!readEscapedByte(z, b)) break;
        if (z.binIndex == 0) {
          // Must come before bodyByte, which uses rxCrc32 for the CRC step and the body length and
          // may change readerState.
          z.rxCrc32 = z.readerState == kBinary32;
          z.rxCrc = z.rxCrc32 ? 0xFFFFFFFFu : 0;
        }
        bodyByte(z, z.binIndex, b);
        ++z.binIndex;
        break;
      case kHexBody:
        if (!readHexByte(z, b)) break;
        if (z.hexIndex == 0) z.rxCrc = 0;
        z.rxCrc32 = false;
        bodyByte(z, z.hexIndex, b);
        ++z.hexIndex;
        break;
      default:
        z.readerState = kHunting;
        break;
    }
  }
}

}  // namespace zmodem
