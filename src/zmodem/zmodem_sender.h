#pragma once
// The Zmodem side of one send run: framing memory, header reader state,
// the block being sent and the state machine's position. One exists while
// a send command runs.

#include <array>
#include <cstdint>

#include "timing/timer.h"
#include "zmodem/protocol_transfer.h"

namespace zmodem {

// Framing bytes.
inline constexpr std::uint8_t ZPAD = 0x2A;
inline constexpr std::uint8_t ZDLE = 0x18;
inline constexpr std::uint8_t ZBIN = 0x41;
inline constexpr std::uint8_t ZHEX = 0x42;
inline constexpr std::uint8_t ZBIN32 = 0x43;
inline constexpr std::uint8_t ZCRCE = 0x68;
inline constexpr std::uint8_t ZCRCG = 0x69;
inline constexpr std::uint8_t ZCRCQ = 0x6A;
inline constexpr std::uint8_t ZCRCW = 0x6B;
inline constexpr std::uint8_t ZRUB0 = 0x6C;
inline constexpr std::uint8_t ZRUB1 = 0x6D;
inline constexpr std::uint8_t XON = 0x11;
inline constexpr std::uint8_t XOFF = 0x13;

// Header types.
inline constexpr std::uint8_t ZRQINIT = 0;
inline constexpr std::uint8_t ZRINIT = 1;
inline constexpr std::uint8_t ZACK = 3;
inline constexpr std::uint8_t ZFILE = 4;
inline constexpr std::uint8_t ZSKIP = 5;
inline constexpr std::uint8_t ZNAK = 6;
inline constexpr std::uint8_t ZABORT = 7;
inline constexpr std::uint8_t ZFIN = 8;
inline constexpr std::uint8_t ZRPOS = 9;
inline constexpr std::uint8_t ZDATA = 10;
inline constexpr std::uint8_t ZEOF = 11;
inline constexpr std::uint8_t ZCRC = 13;
inline constexpr std::uint8_t ZCHALLENGE = 14;
inline constexpr std::uint8_t ZCAN = 16;
inline constexpr std::uint8_t ZCOMMAND = 18;

// ZRINIT's F0 (P3) flags: CANFC32 and ESCCTL are honoured, ESC8 is not.
inline constexpr std::uint8_t CANFC32 = 0x20;
inline constexpr std::uint8_t ESCCTL = 0x40;
inline constexpr std::uint8_t ESC8 = 0x80;

// ZFILE's F1 (P2): transfer when the source is newer.
inline constexpr std::uint8_t ZMNEW = 5;

inline constexpr std::uint16_t kMaxBlock = 1024;
inline constexpr std::uint16_t kWorkBufferSize = 2 * kMaxBlock;

// How a byte goes on the line (escape table entries).
enum class Escape : std::uint8_t { kRaw, kAlways, kAfterAt };

using Header = std::array<std::uint8_t, 4>;

struct ZmodemSender {
  ProtocolTransfer* transfer = nullptr;
  bool crc32Active = false;
  bool crc32Negotiated = true;
  std::array<std::uint8_t, 32> attention{};
  std::uint8_t fileManagement = ZMNEW;
  std::uint16_t replyTimeout = 364;  // ticks
  std::uint8_t state = 0;
  std::uint8_t readerState = 0;
  timing::Timer stepTimer;
  // The tick count read once at the start of a step: the step's timers
  // start and expire on it.
  std::int32_t stepTicks = 0;
  std::uint16_t workLength = 0;
  bool eofReached = false;
  std::uint8_t frameEnd = ZCRCG;
  bool nibblePending = false;
  bool zdlePending = false;
  std::uint8_t hexIndex = 0;
  std::uint8_t binIndex = 0;
  std::uint8_t highNibble = 0;
  // The header being read has a CRC of its own: frames are written between
  // the reader's steps, and they use the transfer's register.
  std::uint32_t rxCrc = 0;
  bool rxCrc32 = false;
  bool fileFound = false;
  std::uint8_t canCount = 0;
  std::uint16_t savedStatus = 0;
  bool recovering = false;
  std::uint16_t goodBlocks = 0;
  std::uint8_t* dataBuffer = nullptr;  // kMaxBlock bytes
  std::uint16_t dataLength = 0;
  std::uint32_t dataCrc = 0;           // the CRC over the built data, so a subpacket can go again
  std::uint8_t* workBuffer = nullptr;  // kWorkBufferSize bytes
  Header rxHeader{};
  std::uint8_t rxType = 0;
  Header txHeader{};
  std::uint16_t receiverBufferSize = 0;
  std::uint8_t lastSent = 0;
  std::uint32_t windowCount = 0;
  // Why the search gave no file, kept past ZFIN so the run can report it.
  std::uint16_t searchStatus = 0;
  // The cancel sequence is queued: the abort must not flush it away.
  bool cancelQueued = false;
  bool timingStarted = false;
  // The receiver's escape request (ESCCTL of ZRINIT), and the table it
  // makes.
  std::uint8_t escapeFlags = 0;
  std::array<Escape, 256> escapeTable{};
};

}  // namespace zmodem
