#pragma once
// One run of a file transfer, independent of the protocol: the port, the
// file or files to send, the progress counters and timers, the status
// display, and the statistics the status window shows.

#include <cstdint>

#include "base/counted_string.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "serial/port_record.h"
#include "timing/timer.h"

namespace zmodem {

struct ProtocolTransfer;

// Called with first = true when the run opens the display, last = true when
// it closes it, neither for a refresh.
using DisplayProc = void (*)(ProtocolTransfer& transfer, bool first, bool last);

// The file source, replaceable (the fuzzer serves a file from memory).
using NextFileProc = bool (*)(ProtocolTransfer& transfer, base::CountedString<79>& name);
using OpenFileProc = void (*)(ProtocolTransfer& transfer);
using ReadBlockProc = bool (*)(ProtocolTransfer& transfer, std::uint8_t* block,
                               std::uint16_t& length);
using CloseFileProc = void (*)(ProtocolTransfer& transfer);

inline constexpr std::uint16_t kReadBufferSize = 8192;
inline constexpr std::size_t kMaxNameLength = 79;

using FileName = base::CountedString<kMaxNameLength>;

struct ProtocolTransfer {
  serial::PortRecord* port = nullptr;
  std::int32_t fileSize = 0;
  std::uint32_t fileTime = 0;  // DOS date in the high word, time in the low; 0 = none
  DisplayProc displayProc = nullptr;
  std::uint32_t crcRegister = 0;
  std::uint16_t handshakeTimeout = 1092;  // ticks
  std::uint16_t retryLimit = 10;
  std::uint16_t blockSize = 1024;
  std::uint16_t dataTimeout = 1092;  // ticks
  std::uint32_t startOffset = 0;
  FileName fileName;
  NextFileProc nextFileProc = nullptr;
  platform::dos::FindData search;
  FileName fileMask;
  bool firstSearch = false;
  std::int32_t bytesRemaining = 0;
  std::int32_t bytesTransferred = 0;
  std::uint16_t retryCount = 0;
  std::uint16_t errorTotal = 0;
  timing::Timer fileTimer;
  std::int32_t elapsedTicks = 0;
  std::uint8_t displayDepth = 0;
  std::uint16_t lineCps = 0;
  std::uint16_t blockOverhead = 20;
  timing::Timer statusTimer;
  bool refreshNow = false;
  std::uint16_t statusInterval = 91;  // ticks
  OpenFileProc openFileProc = nullptr;
  ReadBlockProc readBlockProc = nullptr;
  CloseFileProc closeFileProc = nullptr;
  platform::dos::Handle file = platform::dos::kNoHandle;
  std::uint8_t* readBuffer = nullptr;
  std::uint32_t bufferStart = 0;
  std::uint32_t bufferEnd = 0;
  std::uint32_t lastRequest = 0;
  std::uint32_t filePosition = 0;
  std::uint32_t eofPosition = 0;
  bool eofInBuffer = false;
  bool fileOpen = false;
};

// Null with 8 reported when memory runs out. The file source is the
// default one (file_source.h).
ProtocolTransfer* createTransfer(serial::PortRecord* port);
// Closes the file if it is open; null does nothing.
void destroyTransfer(ProtocolTransfer*& transfer);

void setFileMask(ProtocolTransfer& t, std::string_view mask);
void setDisplayProc(ProtocolTransfer& t, DisplayProc proc);
void resetCounters(ProtocolTransfer& t);

// Only the outermost opening and closing calls reach the display; none of
// them changes portError.
void displayFirst(ProtocolTransfer& t);
void displayLast(ProtocolTransfer& t);
void displayRefresh(ProtocolTransfer& t);

// Statistics for the status window.
std::int32_t transferFileSize(const ProtocolTransfer& t);
// What has left the port: the queued bytes are taken off, less the framing
// they are assumed to hold.
std::int32_t transferBytesDone(const ProtocolTransfer& t);
std::int32_t transferBytesLeft(const ProtocolTransfer& t);
std::int32_t transferElapsedTicks(const ProtocolTransfer& t);
std::uint16_t transferErrors(const ProtocolTransfer& t);
std::uint32_t transferStartOffset(const ProtocolTransfer& t);
// Seconds to send n bytes at the line's speed, framing included.
std::int32_t transferEstimateSeconds(const ProtocolTransfer& t, std::int32_t n);
// The current file's name without its directory, upper case.
FileName transferDisplayName(const ProtocolTransfer& t);

}  // namespace zmodem
