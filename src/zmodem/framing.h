#pragma once
// The byte level of the sender: headers and data subpackets written to the
// port with their CRCs and ZDLE escaping.

#include <cstdint>
#include <span>

#include "zmodem/zmodem_sender.h"

namespace zmodem {

// The escape table for the receiver's requests: flags is ZRINIT's F0, of
// which ESCCTL is honoured.
void setEscapeFlags(ZmodemSender& z, std::uint8_t flags);

// A hex header of type with txHeader; always CRC-16.
void sendHexHeader(ZmodemSender& z, std::uint8_t type);
// A binary header of type with txHeader, CRC-32 when negotiated.
void sendBinaryHeader(ZmodemSender& z, std::uint8_t type);
void sendEscaped(ZmodemSender& z, std::uint8_t byte);
// The escaped form of byte into out (one or two bytes); returns how many.
// lastSent moves as sendEscaped would move it.
int escapeByte(ZmodemSender& z, std::uint8_t byte, std::uint8_t* out);

// Escapes data (at most 1024 bytes) into workBuffer and starts its CRC.
void buildDataSubpacket(ZmodemSender& z, std::span<const std::uint8_t> data);
// Writes workBuffer, the frame end, the CRC (and XON after ZCRCW); moves
// the transfer's counters by dataLength. May be called again to repeat it.
void sendDataSubpacket(ZmodemSender& z);
void sendCrc(ZmodemSender& z);
// The CRC bytes that the built subpacket ends with after frameEnd, in the
// order they go out, before escaping; returns how many (2 or 4).
int subpacketCrcBytes(const ZmodemSender& z, std::uint8_t frameEnd, std::uint8_t* out);

// Header positions and CRC values travel least significant byte first.
Header toHeader(std::uint32_t value);
std::uint32_t fromHeader(const Header& h);

}  // namespace zmodem
