#include "zmodem/send_state_machine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "memory/memory.h"
#include "platform/bios/idle.h"
#include "platform/bios/ticks.h"
#include "serial/port.h"
#include "zmodem/file_source.h"
#include "zmodem/frame_trace.h"
#include "zmodem/framing.h"
#include "zmodem/header_reader.h"
#include "zmodem/path.h"
#include "zmodem/status.h"

namespace zmodem {

namespace {

using serial::portError;

using enum SendState;

constexpr std::uint16_t kMinOutputBuffer = kWorkBufferSize + 30;
constexpr std::uint16_t kSmallestBlock = 256;
constexpr std::uint16_t kBlocksBeforeRestore = 4;
constexpr std::uint16_t kDataRetryLimit = 20;
constexpr std::uint16_t kBlockRoomMargin = 30;
constexpr std::int32_t kDrainRefreshTicks = 18;
constexpr std::int32_t kPauseTicks = 18;
constexpr std::uint8_t kBreakByte = 0xDD;
constexpr std::uint8_t kPauseByte = 0xDE;
// How long a waiting step may sleep in the host poll; it wakes at once when
// the line has news.
constexpr int kWaitMs = 20;

serial::PortRecord* port(ZmodemSender& z) {
  return z.transfer->port;
}

bool gotHeader() {
  return portError == kHeaderComplete;
}
// Both a damaged header and silence count as a failed attempt, and the waiting states treat them
// alike. stateSendBlock is the exception and tells them apart.
bool failure() {
  return portError == kBadHeaderCrc || portError == serial::kPortTimeout;
}

// A step reads the clock once, and again only after work that may have
// taken a while, so that a block of data costs one reading.
void readClock(ZmodemSender& z) {
  z.stepTicks = platform::bios::tickCount();
}

void startTimer(ZmodemSender& z, timing::Timer& timer, std::int32_t ticks) {
  timing::timerStartAt(timer, ticks, z.stepTicks);
}

bool expired(const ZmodemSender& z, const timing::Timer& timer) {
  return timing::timerExpiredAt(timer, z.stepTicks);
}

// A position from the receiver, held to the file: nothing past the end is
// read or counted.
std::uint32_t receiverPosition(const ZmodemSender& z) {
  // A request for 5000 in a file of 1000 bytes gives 1000, and a negative file size counts as 0.
  const std::uint32_t p = fromHeader(z.rxHeader);
  const auto size = static_cast<std::uint32_t>(std::max<std::int32_t>(z.transfer->fileSize, 0));
  return std::min(p, size);
}

void sendAttention(ZmodemSender& z) {
  for (const std::uint8_t b : z.attention) {
    if (b == 0) break;
    if (b == kBreakByte) {
      serial::portSendBreak(port(z));
    } else if (b == kPauseByte) {
      timing::Timer pause;
      timing::timerStart(pause, kPauseTicks);
      while (!timing::timerExpired(pause)) platform::bios::idleWait(kWaitMs);
    } else {
      serial::portPutByte(port(z), b);
    }
    if (portError != serial::kPortOk) break;
  }
}

// The cancel sequence after what is queued is taken back.
void cancelTransfer(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  const std::int32_t queued = serial::portOutputUsed(t.port);
  // Takes back from the count what is queued but will not be sent, less the framing of the whole
  // blocks in it. With 3000 bytes queued, blocks of 1024 and an overhead of 10, two blocks carry
  // 20 bytes of framing, so 2980 are subtracted. This must precede the flush, which discards the
  // queue.
  if (t.blockSize > 0 && queued > t.blockSize) {
    t.bytesTransferred -= queued - queued / t.blockSize * t.blockOverhead;
  }
  serial::portFlushOutput(t.port);
  serial::portPutString(t.port, base::CountedString<255>(kCancelSequence));
  z.cancelQueued = true;
  serial::portDrainOutput(t.port, 1);
  // Set last, as the port calls above leave their own status in portError. A caller that wants
  // another result, such as stateReadBlock, has to put it back afterwards.
  portError = kCancelled;
}

// Used when the receiver gave up. No cancel sequence is sent in return, so cancelQueued stays
// false and stateAbort drops the output still queued.
void cancelled(ZmodemSender& z) {
  serial::portReportError(port(z), kCancelled);
  z.state = kAbort;
}

// The data go on from where the receiver asks.
void moveToReceiverPosition(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  const std::uint32_t p = receiverPosition(z);
  t.filePosition = p;
  t.bytesTransferred = static_cast<std::int32_t>(p);
  t.bytesRemaining = t.fileSize - static_cast<std::int32_t>(p);
}

// A ZRPOS once data went out: the line lost some, so smaller blocks for a
// while, and what is queued is dropped.
void reposition(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  moveToReceiverPosition(z);
  if (t.blockSize > kSmallestBlock) t.blockSize = static_cast<std::uint16_t>(t.blockSize / 2);
  z.recovering = true;
  z.goodBlocks = 0;
  serial::portFlushOutput(t.port);
  z.state = kStartData;
}

// Whether a ZRPOS counts as an error: it does while the data go out, not
// as the answer to ZEOF.
enum class RepositionCost : std::uint8_t { kFree, kError };

// The answer the data states share to a header that is none of their
// own: ZCAN and ZABORT end the run, ZRPOS sends again from where the
// receiver asks, anything else gets a ZNAK.
void answerDataHeader(ZmodemSender& z, RepositionCost cost) {
  switch (z.rxType) {
    case kZcan:
    case kZabort:
      cancelled(z);
      break;
    case kZrpos:
      if (cost == RepositionCost::kError) ++z.transfer->errorTotal;
      reposition(z);
      break;
    default:
      sendBinaryHeader(z, kZnak);
      break;
  }
}

// One more failed try counted; false once the tries are used up.
bool retryLeft(ProtocolTransfer& t, std::uint16_t limit) {
  ++t.retryCount;
  ++t.errorTotal;
  if (frameTraceOn()) traceRetry(t.retryCount, limit, serial::portError);
  return t.retryCount <= limit;
}

// Cuts the text to the room left, keeping the last byte of the buffer free for a closing 0. The
// room is worked out unsigned, so `at` must not be above kMaxBlock - 1.
void appendText(std::uint8_t* buffer, std::uint16_t& at, std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), kMaxBlock - 1u - at);
  std::memcpy(buffer + at, text.data(), n);
  at = static_cast<std::uint16_t>(at + n);
}

// Name, 0, size in decimal, then " " and the time in 12 octal digits when
// the file has one, then 0.
void buildFileInformation(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  std::memset(z.dataBuffer, 0, kMaxBlock);
  const std::string_view full = t.fileName.view();
  std::string name(full.substr(lastSeparator(full)));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  std::uint16_t at = 0;
  appendText(z.dataBuffer, at, name);
  ++at;
  appendText(z.dataBuffer, at, std::to_string(std::max<std::int32_t>(t.fileSize, 0)));
  if (t.fileTime != 0) {
    char octal[16];
    std::snprintf(octal, sizeof octal, " %012o", dosTimeToUnix(t.fileTime));
    appendText(z.dataBuffer, at, octal);
  }
  ++at;
  z.dataLength = at;
  t.bytesRemaining = t.fileSize;
  t.bytesTransferred = 0;
  t.refreshNow = true;
}

void sendFileHeaderAndInformation(ZmodemSender& z) {
  sendBinaryHeader(z, kZfile);
  sendDataSubpacket(z);
}

void stateStart(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  z.canCount = 0;
  z.attention.fill(0);
  std::memcpy(z.attention.data(), "rz\r", 3);
  sendAttention(z);
  z.attention.fill(0);
  z.txHeader = {};
  sendHexHeader(z, kZrqinit);
  t.retryCount = 0;
  readClock(z);  // the attention may have paused
  startTimer(z, z.stepTimer, t.handshakeTimeout);
  z.readerState = ReaderState::kHunting;
  z.state = kWaitInit;
}

void stateWaitInit(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  if (gotHeader()) {
    switch (z.rxType) {
      case kZrinit:
        z.receiverBufferSize = static_cast<std::uint16_t>(z.rxHeader[0] | z.rxHeader[1] << 8);
        z.crc32Negotiated = (z.rxHeader[3] & kCanFc32) != 0;
        setEscapeFlags(z, z.rxHeader[3]);
        z.state = kNextFile;
        break;
      case kZchallenge:
        z.txHeader = z.rxHeader;
        sendHexHeader(z, kZack);
        break;
      case kZrqinit:
        break;
      default:  // ZCOMMAND among them: no command is ever run
        sendHexHeader(z, kZnak);
        break;
    }
  } else if (failure()) {
    if (!retryLeft(t, t.retryLimit)) {
      serial::portReportError(t.port, kNoReceiver);
      z.state = kAbort;
    } else {
      sendHexHeader(z, kZrqinit);
      startTimer(z, z.stepTimer, t.handshakeTimeout);
    }
  }
}

void stateNextFile(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  FileName name;
  if (!t.nextFileProc(t, name)) {
    if (!z.fileFound) z.searchStatus = portError;
    z.state = kSendFin;
    return;
  }
  z.fileFound = true;
  // Opened by the name as found: on Linux another case may be another file.
  t.fileName = name;
  t.openFileProc(t);
  if (portError != serial::kPortOk) {
    cancelTransfer(z);
    z.state = kAbort;
    return;
  }
  readClock(z);  // opening may have taken a while
  startTimer(z, t.fileTimer, timing::ticksPerDay);
  z.timingStarted = true;
  z.txHeader = {0, 0, z.fileManagement, 0};
  buildFileInformation(z);
  t.refreshNow = true;
  z.state = kSendFile;
}

bool crcHoldsLookalike(const ZmodemSender& z);

void stateSendFile(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  sendBinaryHeader(z, kZfile);
  z.frameEnd = kZcrcw;
  // The information's CRC changes with the file's time: one that would
  // hold a header start gets another from a further 0 byte, which the
  // receiver reads past.
  const std::uint8_t lastBefore = z.lastSent;
  buildDataSubpacket(z, {z.dataBuffer, z.dataLength});
  while (crcHoldsLookalike(z) && z.dataLength < kMaxBlock) {
    z.dataBuffer[z.dataLength++] = 0;
    z.lastSent = lastBefore;
    buildDataSubpacket(z, {z.dataBuffer, z.dataLength});
  }
  sendDataSubpacket(z);
  t.bytesTransferred = 0;
  t.bytesRemaining = 0;
  t.retryCount = 0;
  startTimer(z, z.stepTimer, t.handshakeTimeout);
  z.readerState = ReaderState::kHunting;
  z.state = kWaitFileAnswer;
}

void stateWaitFileAnswer(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  if (gotHeader()) {
    switch (z.rxType) {
      case kZcrc: {
        const std::uint32_t crc = fileCrc32(t.port, t.fileName.view());
        if (portError != serial::kPortOk) {
          z.state = kAbort;
        } else {
          z.txHeader = toHeader(crc);
          sendHexHeader(z, kZcrc);
        }
        break;
      }
      case kZskip:
        t.closeFileProc(t);
        portError = serial::kPortOk;
        z.state = kNextFile;
        break;
      case kZrpos:
        moveToReceiverPosition(z);
        t.startOffset = t.filePosition;
        z.state = kStartData;
        break;
      default:
        break;
    }
  } else if (failure()) {
    if (!retryLeft(t, t.retryLimit)) {
      serial::portReportError(t.port, serial::kPortTimeout);
      z.state = kAbort;
    } else {
      sendFileHeaderAndInformation(z);
      startTimer(z, z.stepTimer, t.handshakeTimeout);
    }
  }
}

void stateStartData(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  z.windowCount = 0;
  t.retryCount = 0;
  z.txHeader = toHeader(t.filePosition);
  sendBinaryHeader(z, kZdata);
  z.state = kReadBlock;
}

// With control bytes escaped, "*" then 0x01..0x03 (bit 7 either way) goes
// out as "*", ZDLE, "A".."C": a header start to a receiver that hunts
// through the stream after an error.
bool startsLookalike(std::uint8_t star, std::uint8_t next) {
  const std::uint8_t low = next & 0x7F;
  return (star & 0x7F) == kZpad && low >= 0x01 && low <= 0x03;
}

// The length to send of the block read, so that no lookalike appears: not
// in the data (the block ends after such a "*", so a frame end stands
// between the two), and not across the join with what went out last (a
// CRC or a header that ended in "*": then the block is empty, and its
// CRC, which never holds a "*", comes between).
std::uint16_t lengthBeforeHeaderLookalike(const ZmodemSender& z, std::uint16_t length) {
  if ((z.escapeFlags & kEscCtl) == 0 || length == 0) return length;
  if (startsLookalike(z.lastSent, z.dataBuffer[0])) return 0;
  for (std::uint16_t i = 0; i + 1 < length; ++i) {
    if (startsLookalike(z.dataBuffer[i], z.dataBuffer[i + 1]))
      return static_cast<std::uint16_t>(i + 1);
  }
  return length;
}

// The built subpacket's CRC, after its frame end: does it hold a lookalike?
bool crcHoldsLookalike(const ZmodemSender& z) {
  if ((z.escapeFlags & kEscCtl) == 0) return false;
  std::uint8_t crc[4];
  const int n = subpacketCrcBytes(z, z.frameEnd, crc);
  for (int i = 0; i + 1 < n; ++i) {
    if (startsLookalike(crc[i], crc[i + 1])) return true;
  }
  return false;
}

void stateReadBlock(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  if (z.recovering && ++z.goodBlocks > kBlocksBeforeRestore) {
    z.recovering = false;
    if (t.blockSize < kMaxBlock) t.blockSize = kMaxBlock;
  }
  z.dataLength = t.blockSize;
  z.eofReached = t.readBlockProc(t, z.dataBuffer, z.dataLength);
  if (portError != serial::kPortOk) {
    const std::uint16_t readError = portError;
    cancelTransfer(z);
    portError = readError;
    z.state = kAbort;
    return;
  }
  std::uint16_t length = lengthBeforeHeaderLookalike(z, z.dataLength);
  const std::uint8_t lastBefore = z.lastSent;
  for (;;) {
    if (length < z.dataLength) z.eofReached = false;
    const std::uint32_t window = z.windowCount + (z.receiverBufferSize != 0 ? length : 0u);
    if (z.eofReached) {
      z.frameEnd = kZcrce;
    } else if (z.receiverBufferSize != 0 && window >= z.receiverBufferSize) {
      z.frameEnd = kZcrcw;
    } else {
      z.frameEnd = kZcrcg;
    }
    buildDataSubpacket(z, {z.dataBuffer, length});
    // A shorter block has another CRC; the empty one's holds no "*".
    if (length == 0 || !crcHoldsLookalike(z)) break;
    --length;
    z.lastSent = lastBefore;
  }
  z.windowCount += z.receiverBufferSize != 0 ? z.dataLength : 0u;
  startTimer(z, z.stepTimer, t.dataTimeout);
  t.retryCount = 0;
  z.state = kSendBlock;
}

void stateSendBlock(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  if (portError == kNoHeaderYet) {
    if (serial::portOutputFree(t.port) <= z.workLength + kBlockRoomMargin) return;
    sendDataSubpacket(z);
    if (z.eofReached) {
      t.retryCount = 0;
      z.state = kSendEof;
    } else if (z.frameEnd == kZcrcw) {
      startTimer(z, z.stepTimer, t.dataTimeout);
      z.state = kWaitAck;
    } else {
      z.state = kReadBlock;
    }
    t.refreshNow = true;
  } else if (gotHeader()) {
    // While the data stream, the receiver's ZACK, ZSKIP and ZRINIT change
    // nothing.
    if (z.rxType != kZack && z.rxType != kZskip && z.rxType != kZrinit) {
      answerDataHeader(z, RepositionCost::kError);
    }
  } else if (portError == kBadHeaderCrc) {
    sendBinaryHeader(z, kZnak);
  } else if (portError == serial::kPortTimeout && expired(z, z.stepTimer)) {
    serial::portReportError(t.port, serial::kPortBufferFull);
    z.state = kAbort;
  }
}

void stateWaitAck(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  if (gotHeader()) {
    if (z.rxType == kZack) {
      z.state = kStartData;
    } else {
      answerDataHeader(z, RepositionCost::kError);
    }
  } else if (failure()) {
    ++t.errorTotal;
    z.state = kStartData;
  }
}

void stateSendEof(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  z.txHeader = toHeader(t.filePosition);
  sendBinaryHeader(z, kZeof);
  startTimer(z, z.stepTimer, t.dataTimeout);
  startTimer(z, t.statusTimer, kDrainRefreshTicks);
  z.state = kDrain;
}

// Waits until the output buffer is empty before the reply timer starts, so a slow line does not
// use up the receiver's time to answer. Headers are not read in this state; their bytes wait in
// the port.
void stateDrain(ZmodemSender& z) {
  if (serial::portOutputUsed(port(z)) == 0) {
    // The reader keeps its place: a ZRPOS begun while the last blocks went
    // out must still be read whole.
    startTimer(z, z.stepTimer, z.replyTimeout);
    z.state = kWaitEofAnswer;
  } else if (expired(z, z.stepTimer)) {
    portError = serial::kPortTimeout;
    z.state = kAbort;
  }
}

void stateWaitEofAnswer(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  if (gotHeader()) {
    switch (z.rxType) {
      case kZack:
        break;
      case kZskip:
      case kZrinit:
        t.closeFileProc(t);
        portError = serial::kPortOk;
        z.state = kNextFile;
        break;
      case kZnak:  // the receiver could not read the ZEOF
        z.state = retryLeft(t, kDataRetryLimit) ? kSendEof : kAbort;
        break;
      default:
        answerDataHeader(z, RepositionCost::kFree);
        break;
    }
  } else if (failure()) {
    z.state = retryLeft(t, kDataRetryLimit) ? kSendEof : kAbort;
  }
}

void sendFin(ZmodemSender& z) {
  z.txHeader = toHeader(z.transfer->filePosition);
  sendHexHeader(z, kZfin);
  startTimer(z, z.stepTimer, z.replyTimeout);
}

void stateSendFin(ZmodemSender& z) {
  sendFin(z);
  z.transfer->retryCount = 0;
  z.readerState = ReaderState::kHunting;
  z.state = kWaitFin;
}

void stateWaitFin(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  // A receiver that still asks for a file, or could not read a header,
  // missed the ZFIN: leaving now would leave it waiting for one.
  const bool finMissed =
      (gotHeader() && (z.rxType == kZrinit || z.rxType == kZnak)) || portError == kBadHeaderCrc;
  if (gotHeader() && z.rxType == kZfin) {
    serial::portPutString(port(z), "OO");
    // Nothing may take "OO" back: it leaves the port before the run ends.
    serial::portDrainOutput(port(z), kDrainRefreshTicks);
    portError = serial::kPortOk;
    z.state = kFinish;
  } else if (finMissed && t.retryCount < kDataRetryLimit) {
    ++t.retryCount;
    ++t.errorTotal;
    sendFin(z);
  } else if (gotHeader() || failure()) {
    portError = serial::kPortOk;
    z.state = kFinish;
  }
}

void stateAbort(ZmodemSender& z) {
  // fileFound is set before the open, so the close procedure is called here even when the open
  // failed or an earlier file was already closed.
  if (z.fileFound) z.transfer->closeFileProc(*z.transfer);
  z.state = kFinish;
  // Queued data go, but not a cancel sequence that a slow line has not
  // sent yet: the receiver must hear it.
  if (!z.cancelQueued) {
    const std::uint16_t status = portError;
    serial::portFlushOutput(port(z));
    portError = status;
  }
}

void stateFinish(ZmodemSender& z) {
  const std::uint16_t status = portError;
  serial::portFlushInput(port(z));
  portError = status;
  // The final status first: the closing display shows how the run ended.
  if (portError == serial::kPortOk && !z.fileFound) {
    portError = z.searchStatus != serial::kPortOk ? z.searchStatus : kNoFileSent;
  }
  displayLast(*z.transfer);
  port(z)->plainErrorCodes = 0;
  z.state = kDone;
  z.timingStarted = false;
}

bool readsHeaders(SendState state) {
  switch (state) {
    case kWaitInit:
    case kWaitFileAnswer:
    case kSendBlock:
    case kWaitAck:
    case kWaitEofAnswer:
    case kWaitFin:
      return true;
    default:
      return false;
  }
}

}  // namespace

ZmodemSender* createZmodemSender(serial::PortRecord* port) {
  if (port->outSize < kMinOutputBuffer) {
    portError = kOutputBufferTooSmall;
    return nullptr;
  }
  ProtocolTransfer* t = createTransfer(port);
  if (t == nullptr) return nullptr;
  auto* z = new (std::nothrow) ZmodemSender;
  if (z == nullptr || !memory::allocOrNull(z->dataBuffer, kMaxBlock) ||
      !memory::allocOrNull(z->workBuffer, kWorkBufferSize)) {
    serial::portReportError(port, serial::kPortNoMemory);
    destroyZmodemSender(z);
    destroyTransfer(t);
    return nullptr;
  }
  z->transfer = t;
  setEscapeFlags(*z, 0);
  portError = serial::kPortOk;
  return z;
}

void destroyZmodemSender(ZmodemSender*& z) {
  if (z == nullptr) return;
  void* data = z->dataBuffer;
  memory::freeAndClear(data, kMaxBlock);
  void* work = z->workBuffer;
  memory::freeAndClear(work, kWorkBufferSize);
  destroyTransfer(z->transfer);
  delete z;
  z = nullptr;
}

void setFileMask(ZmodemSender& z, std::string_view mask) {
  setFileMask(*z.transfer, mask);
}

void setDisplayProc(ZmodemSender& z, DisplayProc proc) {
  setDisplayProc(*z.transfer, proc);
}

StepResult zmodemStep(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  portError = z.savedStatus;

  if (portError != kCancelled && t.port->abortCheck != nullptr && t.port->abortCheck()) {
    cancelTransfer(z);
    serial::portReportError(t.port, kCancelled);
    portError = kCancelled;
    z.state = kAbort;
  }

  readClock(z);
  if (t.refreshNow || expired(z, t.statusTimer)) {
    if (z.timingStarted) t.elapsedTicks = timing::timerElapsedAt(t.fileTimer, z.stepTicks);
    displayRefresh(t);
    startTimer(z, t.statusTimer, z.state == kDrain ? kDrainRefreshTicks : t.statusInterval);
    t.refreshNow = false;
  }

  if (readsHeaders(z.state)) {
    if (serial::portByteReady(t.port)) {
      readHeader(z);
      if (portError == kCancelled) z.state = kAbort;
    } else {
      portError = expired(z, z.stepTimer) ? serial::kPortTimeout : kNoHeaderYet;
    }
  }

  switch (z.state) {
    case kStart:
      stateStart(z);
      break;
    case kWaitInit:
      stateWaitInit(z);
      break;
    case kNextFile:
      stateNextFile(z);
      break;
    case kSendFile:
      stateSendFile(z);
      break;
    case kWaitFileAnswer:
      stateWaitFileAnswer(z);
      break;
    case kStartData:
      stateStartData(z);
      break;
    case kReadBlock:
      stateReadBlock(z);
      break;
    case kSendBlock:
      stateSendBlock(z);
      break;
    case kWaitAck:
      stateWaitAck(z);
      break;
    case kSendEof:
      stateSendEof(z);
      break;
    case kDrain:
      stateDrain(z);
      break;
    case kWaitEofAnswer:
      stateWaitEofAnswer(z);
      break;
    case kSendFin:
      stateSendFin(z);
      break;
    case kWaitFin:
      stateWaitFin(z);
      break;
    case kAbort:
      stateAbort(z);
      break;
    case kFinish:
      stateFinish(z);
      break;
    default:
      z.state = kDone;
      break;
  }

  StepResult result = StepResult::kGoOn;
  switch (z.state) {
    case kWaitInit:
    case kWaitFileAnswer:
    case kReadBlock:
    case kSendBlock:
    case kWaitAck:
    case kDrain:
    case kWaitEofAnswer:
    case kWaitFin:
      result = StepResult::kWaiting;
      break;
    case kDone:
      result = StepResult::kDone;
      break;
    default:
      break;
  }
  if (portError == kHeaderComplete || portError == kNoHeaderYet) portError = serial::kPortOk;
  if (z.readerState == ReaderState::kComplete) z.readerState = ReaderState::kHunting;
  z.savedStatus = portError;
  return result;
}

std::uint16_t runZmodemSend(ZmodemSender& z) {
  ProtocolTransfer& t = *z.transfer;
  t.firstSearch = true;
  t.port->plainErrorCodes = 1;
  z.readerState = ReaderState::kHunting;
  resetCounters(t);
  displayFirst(t);
  readClock(z);
  startTimer(z, t.statusTimer, t.statusInterval);
  t.refreshNow = false;
  z.state = kStart;
  z.fileFound = false;
  z.searchStatus = 0;
  z.cancelQueued = false;
  setEscapeFlags(z, 0);
  z.savedStatus = 0;
  portError = serial::kPortOk;
  for (;;) {
    const StepResult r = zmodemStep(z);
    if (r == StepResult::kDone) break;
    // A block was just read: the next step sends it if there is room, so
    // the transmit buffer stays full; any other wait sleeps until the line
    // has news. Blocks go into the transmit buffer one after another while
    // it has room, so that the host takes them in large pieces; once it
    // is nearly full, the host gets a look, which also reads a ZRPOS while
    // the data stream, before the receiver hunts through more of them
    // than it will take.
    if (r == StepResult::kWaiting && z.state == kReadBlock) {
      if (serial::portOutputFree(t.port) <= kWorkBufferSize + kBlockRoomMargin) {
        platform::bios::idleWait(0);
      }
    } else if (r == StepResult::kWaiting && z.state != kSendBlock) {
      platform::bios::idleWait(kWaitMs);
    } else if (r == StepResult::kWaiting &&
               serial::portOutputFree(t.port) <= z.workLength + kBlockRoomMargin) {
      platform::bios::idleWait(kWaitMs);
    }
  }
  const std::uint16_t status = portError;
  displayLast(t);
  t.port->plainErrorCodes = 0;
  portError = status;
  return status;
}

}  // namespace zmodem
