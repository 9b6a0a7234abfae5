#include "zmodem/file_source.h"

#include <algorithm>
#include <cstring>

#include "memory/memory.h"
#include "platform/dos/record_file.h"
#include "serial/port.h"
#include "zmodem/block_crc.h"
#include "zmodem/calendar.h"
#include "zmodem/path.h"
#include "zmodem/status.h"

namespace zmodem {

namespace {

namespace dos = platform::dos;
using serial::portReportError;

// Read-only, hidden, system and archive: every file, never a directory.
constexpr std::uint8_t kFindAttributes = 0x27;

std::uint16_t unixEpochDay = dateToDayNumber(1, 1, 1970);

// The sender only reads: the sharing of the mode in force, but read access,
// so that a file the door may read and not write can still be sent.
std::uint8_t readOpenMode() {
  // The upper four bits of a DOS open mode hold sharing and inheritance, the lower ones the
  // access: 0x42 keeps 0x40 and takes read access.
  return static_cast<std::uint8_t>((dos::defaultOpenMode() & 0xF0) | dos::kAccessRead);
}

void releaseBuffer(ProtocolTransfer& t) {
  void* raw = t.readBuffer;
  memory::freeAndClear(raw, kReadBufferSize);
  t.readBuffer = nullptr;
}

}  // namespace

void initTransferCalendar() {
  unixEpochDay = dateToDayNumber(1, 1, 1970);
}

bool findNextFile(ProtocolTransfer& t, FileName& name) {
  serial::portError = serial::kPortOk;
  if (t.fileMask.empty()) {
    portReportError(t.port, kEmptyMask);
    serial::portError = kEmptyMask;
    return false;
  }
  dos::ErrorCode error = dos::kOk;
  if (t.firstSearch) {
    error = dos::findFirst(t.fileMask.view(), kFindAttributes, t.search);
    if (error == dos::kNoMoreFiles) {
      portReportError(t.port, kNoFileSent);
      name.clear();
      return false;
    }
    t.firstSearch = false;
  } else {
    error = dos::findNext(t.search);
  }
  if (error != dos::kOk) {
    if (error == dos::kPathNotFound) portReportError(t.port, kPathNotFound);
    name.clear();
    return false;
  }
  // The directory exactly as the mask spells it, so that a Linux path keeps
  // its "/" and a DOS name its drive and "\".
  const std::string_view mask = t.fileMask.view();
  name.assign(mask.substr(0, lastSeparator(mask)));
  name.append(t.search.name);
  return true;
}

void openSourceFile(ProtocolTransfer& t) {
  serial::portError = serial::kPortOk;
  if (t.fileOpen) return;
  if (t.fileName.empty()) {
    portReportError(t.port, dos::kFileNotFound);
    return;
  }
  if (!memory::allocOrNull(t.readBuffer, kReadBufferSize)) {
    portReportError(t.port, serial::kPortNoMemory);
    return;
  }
  const dos::Result<dos::Handle> opened = dos::open(t.fileName.view(), readOpenMode());
  dos::Result<std::uint32_t> size{};
  if (opened.ok()) size = dos::fileSize(opened.value);
  // Positions travel as 32 bits and the counters are signed: a file past
  // 2 GiB cannot be sent whole, so it is refused rather than sent wrong.
  if (opened.ok() && size.ok() && size.value > 0x7FFFFFFFu) size.error = dos::kAccessDenied;
  if (!opened.ok() || !size.ok()) {
    if (opened.ok()) dos::close(opened.value);
    portReportError(t.port, opened.ok() ? size.error : opened.error);
    releaseBuffer(t);
    return;
  }
  t.file = opened.value;
  t.fileSize = static_cast<std::int32_t>(size.value);
  t.bytesRemaining = t.fileSize;
  displayRefresh(t);
  const dos::Result<dos::PackedDateTime> stamp = dos::fileDateTime(t.file);
  t.fileTime = stamp.ok() ? (std::uint32_t{stamp.value.date} << 16 | stamp.value.time) : 0;
  t.bufferStart = t.bufferEnd = t.lastRequest = 0;
  t.eofInBuffer = false;
  t.fileOpen = true;
}

bool readSourceBlock(ProtocolTransfer& t, std::uint8_t* block, std::uint16_t& length) {
  serial::portError = serial::kPortOk;
  const std::uint32_t p = t.filePosition;
  const std::uint16_t n = std::min<std::uint16_t>(length, 1024);
  // A position outside the buffer, or one the receiver went back to, reads
  // again from there.
  if (p < t.bufferStart || p > t.bufferEnd || p < t.lastRequest) {
    t.bufferStart = t.bufferEnd = p;
    t.eofInBuffer = false;
  }
  // bufferEnd is where the bytes read end, so a buffer that holds the end
  // of the file needs no refill, and none past it is ever handed out.
  const bool holdsTheEnd = t.eofInBuffer && t.bufferEnd == t.eofPosition;
  if (p + n > t.bufferEnd && !holdsTheEnd) {
    const std::uint32_t keep = t.bufferEnd - p;
    if (keep > 0) std::memmove(t.readBuffer, t.readBuffer + (p - t.bufferStart), keep);
    const auto room = static_cast<std::uint16_t>(kReadBufferSize - keep);
    // Nothing past the size the file had when it was opened: a file that
    // grows meanwhile must not send more than ZFILE announced.
    const auto size = static_cast<std::uint32_t>(std::max<std::int32_t>(t.fileSize, 0));
    const std::uint32_t behind = size > t.bufferEnd ? size - t.bufferEnd : 0;
    const auto want = static_cast<std::uint16_t>(std::min<std::uint32_t>(room, behind));
    dos::Result<std::uint16_t> got{};
    const dos::Result<std::uint32_t> sought =
        dos::seek(t.file, static_cast<std::int32_t>(t.bufferEnd), dos::SeekOrigin::kStart);
    if (sought.ok() && want > 0) got = dos::read(t.file, {t.readBuffer + keep, want});
    if (!sought.ok() || !got.ok()) {
      portReportError(t.port, sought.ok() ? got.error : sought.error);
      // Nothing of the buffer can be trusted now.
      t.bufferStart = t.bufferEnd = p;
      t.eofInBuffer = false;
      length = 0;
      return true;
    }
    t.bufferStart = p;
    t.bufferEnd = p + keep + got.value;
    t.eofInBuffer = got.value < room;
    if (t.eofInBuffer) t.eofPosition = t.bufferEnd;
  }
  const std::uint32_t held = t.bufferEnd - p;
  const auto copied = static_cast<std::uint16_t>(std::min<std::uint32_t>(n, held));
  if (copied > 0) std::memcpy(block, t.readBuffer + (p - t.bufferStart), copied);
  t.lastRequest = p;
  length = copied;
  return t.eofInBuffer && p + n >= t.eofPosition;
}

void closeSourceFile(ProtocolTransfer& t) {
  if (!t.fileOpen) return;
  dos::close(t.file);
  t.file = dos::kNoHandle;
  releaseBuffer(t);
  t.fileOpen = false;
}

std::uint32_t fileCrc32(serial::PortRecord* port, std::string_view name) {
  serial::portError = serial::kPortOk;
  std::uint8_t* buffer = nullptr;
  if (!memory::allocOrNull(buffer, kReadBufferSize)) {
    portReportError(port, serial::kReportedOffset + serial::kPortNoMemory);
    return 0;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  const dos::Result<dos::Handle> opened = dos::open(name, readOpenMode());
  if (!opened.ok()) {
    portReportError(port, static_cast<std::uint16_t>(serial::kReportedOffset + opened.error));
  } else {
    for (;;) {
      const dos::Result<std::uint16_t> got = dos::read(opened.value, {buffer, kReadBufferSize});
      if (!got.ok() || got.value == 0) break;
      crc = crc32Block(crc, {buffer, got.value});
    }
    dos::close(opened.value);
  }
  void* raw = buffer;
  memory::freeAndClear(raw, kReadBufferSize);
  return crc;
}

std::uint32_t dosTimeToUnix(std::uint32_t packed) {
  const auto date = static_cast<std::uint16_t>(packed >> 16);
  const auto time = static_cast<std::uint16_t>(packed & 0xFFFF);
  const int year = 1980 + (date >> 9);
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  DateTime stamp;
  stamp.day = dateToDayNumber(day, month, year);
  if (stamp.day == kNoDate || unixEpochDay == kNoDate) return 0;
  stamp.seconds = hmsToSeconds(static_cast<std::uint8_t>(time >> 11),
                                             static_cast<std::uint8_t>((time >> 5) & 0x3F),
                                             static_cast<std::uint8_t>((time & 0x1F) * 2));
  std::uint16_t days = 0;
  std::int32_t seconds = 0;
  dateTimeDiff(stamp, DateTime{unixEpochDay, 0}, days, seconds);
  return std::uint32_t{days} * 86400u + static_cast<std::uint32_t>(seconds);
}

}  // namespace zmodem
