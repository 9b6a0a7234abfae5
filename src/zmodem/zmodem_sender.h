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
inline constexpr std::uint8_t kZpad = 0x2A;
inline constexpr std::uint8_t kZdle = 0x18;
inline constexpr std::uint8_t kZbin = 0x41;
inline constexpr std::uint8_t kZhex = 0x42;
inline constexpr std::uint8_t kZbin32 = 0x43;
inline constexpr std::uint8_t kZcrce = 0x68;
inline constexpr std::uint8_t kZcrcg = 0x69;
inline constexpr std::uint8_t kZcrcq = 0x6A;
inline constexpr std::uint8_t kZcrcw = 0x6B;
inline constexpr std::uint8_t kZrub0 = 0x6C;
inline constexpr std::uint8_t kZrub1 = 0x6D;
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;

// Header types.
inline constexpr std::uint8_t kZrqinit = 0;
inline constexpr std::uint8_t kZrinit = 1;
inline constexpr std::uint8_t kZack = 3;
inline constexpr std::uint8_t kZfile = 4;
inline constexpr std::uint8_t kZskip = 5;
inline constexpr std::uint8_t kZnak = 6;
inline constexpr std::uint8_t kZabort = 7;
inline constexpr std::uint8_t kZfin = 8;
inline constexpr std::uint8_t kZrpos = 9;
inline constexpr std::uint8_t kZdata = 10;
inline constexpr std::uint8_t kZeof = 11;
inline constexpr std::uint8_t kZcrc = 13;
inline constexpr std::uint8_t kZchallenge = 14;
inline constexpr std::uint8_t kZcan = 16;
inline constexpr std::uint8_t kZcommand = 18;

// ZRINIT's F0 (P3) flags: CANFC32 and ESCCTL are honoured, ESC8 is not.
inline constexpr std::uint8_t kCanFc32 = 0x20;
inline constexpr std::uint8_t kEscCtl = 0x40;
inline constexpr std::uint8_t kEsc8 = 0x80;

// ZFILE's F1 (P2): transfer when the source is newer.
inline constexpr std::uint8_t kZmNew = 5;

inline constexpr std::uint16_t kMaxBlock = 1024;
inline constexpr std::uint16_t kWorkBufferSize = 2 * kMaxBlock;

// How a byte goes on the line (escape table entries).
enum class Escape : std::uint8_t { kRaw, kAlways, kAfterAt };

using Header = std::array<std::uint8_t, 4>;

// Where the send run is; the numbers are the order a run goes through.
enum class SendState : std::uint8_t {
  kStart = 0,
  kWaitInit = 1,
  kNextFile = 2,
  kSendFile = 3,
  kWaitFileAnswer = 4,
  kStartData = 5,
  kReadBlock = 6,
  kSendBlock = 7,
  kWaitAck = 8,
  kSendEof = 9,
  kDrain = 10,
  kWaitEofAnswer = 11,
  kSendFin = 12,
  kWaitFin = 13,
  kAbort = 14,
  kFinish = 15,
  kDone = 16,
};

// Where the header reader is inside a header. kComplete holds the header
// read in rxType and rxHeader until the state machine, having used it,
// puts the reader back to kHunting.
enum class ReaderState : std::uint8_t {
  kHunting = 0,
  kPadSeen = 1,
  kZdleSeen = 2,
  kBinary16 = 3,
  kBinary32 = 4,
  kHexBody = 5,
  kComplete = 6,
};

struct ZmodemSender {
  ProtocolTransfer* transfer = nullptr;
  bool crc32Active = false;
  bool crc32Negotiated = true;
  std::array<std::uint8_t, 32> attention{};
  std::uint8_t fileManagement = kZmNew;
  std::uint16_t replyTimeout = 364;  // ticks
  SendState state = SendState::kStart;
  ReaderState readerState = ReaderState::kHunting;
  timing::Timer stepTimer;
  // The tick count read once at the start of a step: the step's timers
  // start and expire on it.
  std::int32_t stepTicks = 0;
  std::uint16_t workLength = 0;
  bool eofReached = false;
  std::uint8_t frameEnd = kZcrcg;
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
