/*
 * Creates and destroys the record of one transfer run, brackets its status display, and works out
 * the figures that display shows. The state machine advances the counters in the record; the
 * statistics functions here only read them, together with the port's output queue. Display calls
 * nest through displayDepth, so each displayFirst needs its displayLast.
 */
#include "zmodem/protocol_transfer.h"

#include <new>

#include "serial/port.h"
#include "zmodem/file_source.h"
#include "zmodem/path.h"
#include "zmodem/status.h"

namespace zmodem {

namespace {

void callDisplay(ProtocolTransfer& t, bool first, bool last) {
  if (t.displayProc == nullptr) return;
  const std::uint16_t saved = serial::portError;
  // The two header codes are progress reports, so the display sees them as success; the saved code
  // returns afterwards for the state machine to act on.
  if (saved == kHeaderComplete || saved == kNoHeaderYet) serial::portError = serial::kPortOk;
  t.displayProc(t, first, last);
  serial::portError = saved;
}

}  // namespace

ProtocolTransfer* createTransfer(serial::PortRecord* port) {
  auto* t = new (std::nothrow) ProtocolTransfer;
  if (t == nullptr) {
    serial::portReportError(port, serial::kPortNoMemory);
    return nullptr;
  }
  t->port = port;
  t->nextFileProc = findNextFile;
  t->openFileProc = openSourceFile;
  t->readBlockProc = readSourceBlock;
  t->closeFileProc = closeSourceFile;
  // Ten line bits per byte: 19200 baud gives 1920.
  t->lineCps = static_cast<std::uint16_t>(port->baud / 10);
  return t;
}

void destroyTransfer(ProtocolTransfer*& transfer) {
  if (transfer == nullptr) return;
  // Runs even when no file was opened, so a replacement procedure must accept that.
  transfer->closeFileProc(*transfer);
  delete transfer;
  transfer = nullptr;
}

void setFileMask(ProtocolTransfer& t, std::string_view mask) {
  t.fileMask.assign(mask);
}

void setDisplayProc(ProtocolTransfer& t, DisplayProc proc) {
  t.displayProc = proc;
}

void resetCounters(ProtocolTransfer& t) {
  if (t.displayDepth == 0) {
    t.fileSize = 0;
    t.bytesRemaining = 0;
  }
  t.bytesTransferred = 0;
  t.elapsedTicks = 0;
  t.retryCount = 0;
  t.errorTotal = 0;
}

void displayFirst(ProtocolTransfer& t) {
  callDisplay(t, t.displayDepth == 0, false);
  ++t.displayDepth;
}

void displayLast(ProtocolTransfer& t) {
  // stateFinish and runZmodemSend both close the display; this makes the second call harmless and
  // keeps the depth from wrapping to 255.
  if (t.displayDepth == 0) return;
  --t.displayDepth;
  callDisplay(t, false, t.displayDepth == 0);
}

void displayRefresh(ProtocolTransfer& t) {
  callDisplay(t, false, false);
}

std::int32_t transferFileSize(const ProtocolTransfer& t) {
  return t.fileSize;
}

std::int32_t transferBytesDone(const ProtocolTransfer& t) {
  const std::int32_t queued = serial::portOutputUsed(t.port);
  if (t.blockSize == 0 || queued < t.blockSize) return t.bytesTransferred;
  // Whole blocks only: 3000 queued at 1024 plus 20 count as two blocks, 40 bytes of framing, so
  // 2960 come off.
  const std::int32_t framing = queued / t.blockSize * t.blockOverhead;
  const std::int32_t done = t.bytesTransferred - (queued - framing);
  return done > 0 ? done : 0;
}

std::int32_t transferBytesLeft(const ProtocolTransfer& t) {
  const std::int32_t left = t.fileSize - transferBytesDone(t);
  return left > 0 ? left : 0;
}

std::int32_t transferElapsedTicks(const ProtocolTransfer& t) {
  return t.elapsedTicks;
}

std::uint16_t transferErrors(const ProtocolTransfer& t) {
  return t.errorTotal;
}

std::uint32_t transferStartOffset(const ProtocolTransfer& t) {
  return t.startOffset;
}

std::int32_t transferEstimateSeconds(const ProtocolTransfer& t, std::int32_t n) {
  if (n == 0) return 0;
  // Whole percent, rounded down: 1024 with 20 overhead gives 98, so 1920 cps becomes 1881.
  const std::int32_t efficiency = std::int32_t{t.blockSize} * 100 / (t.blockSize + t.blockOverhead);
  const std::int32_t rate = std::int32_t{t.lineCps} * efficiency / 100;
  return rate == 0 ? 0 : n / rate;
}

FileName transferDisplayName(const ProtocolTransfer& t) {
  const std::string_view name = t.fileName.view();
  return upperCase(FileName(name.substr(lastSeparator(name))));
}

}  // namespace zmodem
