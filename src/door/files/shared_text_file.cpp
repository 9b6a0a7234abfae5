/*
 * Reads and writes text through one buffer per file and a set of function pointers that the open
 * fills in. assignSharedText must come first; resetText, rewriteText or appendText then set the
 * wanted state and call the driver's open, which picks read, write and flush to suit. When
 * reading, bufferPos runs up to bufferEnd and fill fetches the next block; when writing, bufferPos
 * alone counts the bytes waiting. Errors come back as return values, and a file whose open fails
 * is left closed.
 */
#include "door/files/shared_text_file.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/control_chars.h"
#include "platform/dos/record_file.h"

namespace door::files {

namespace dos = platform::dos;

namespace {

using base::kCr;
using base::kCtrlZ;
using base::kLf;
constexpr std::uint8_t kSharingBits = 0xF8;
constexpr std::uint8_t kPlainAttributes = 0;

// The I/O result carries the low byte of the DOS error.
ErrorCode ioResult(ErrorCode dosError) {
  return static_cast<ErrorCode>(dosError & 0xFF);
}

// Lets flushText work on a file open for input, where flush must still be callable.
ErrorCode noFlush(SharedTextFile&) {
  return dos::kOk;
}

ErrorCode fail(SharedTextFile& file, ErrorCode error) {
  file.state = TextFileState::kClosed;
  file.handle = dos::kNoHandle;
  return ioResult(error);
}

// Create (or empty) the file, then open it again so the sharing applies.
dos::Result<dos::Handle> createThenOpen(std::string_view name, std::uint8_t openMode) {
  const dos::Result<dos::Handle> created = dos::create(name, kPlainAttributes);
  if (!created.ok()) return created;
  const ErrorCode closed = dos::close(created.value);
  if (closed != dos::kOk) return {dos::kNoHandle, closed};
  return dos::open(name, openMode);
}

ErrorCode requireInput(const SharedTextFile& file) {
  if (file.state == TextFileState::kClosed) return dos::kFileNotOpen;
  if (file.state != TextFileState::kInput) return dos::kFileNotOpenForInput;
  return dos::kOk;
}

ErrorCode requireOutput(const SharedTextFile& file) {
  if (file.state == TextFileState::kClosed) return dos::kFileNotOpen;
  if (file.state != TextFileState::kOutput) return dos::kFileNotOpenForOutput;
  return dos::kOk;
}

// Refills an empty buffer; bufferEnd stays 0 at the physical end.
ErrorCode fill(SharedTextFile& file) {
  if (file.bufferPos < file.bufferEnd) return dos::kOk;
  return file.read(file);
}

// Only meaningful after fill: a buffer that is merely used up also counts as the end. A Ctrl-Z is
// not stepped over, so the text stays ended there.
bool atEnd(const SharedTextFile& file) {
  return file.bufferPos >= file.bufferEnd || file.buffer[file.bufferPos] == kCtrlZ;
}

// Takes the line end at the position: CR LF, CR or LF.
ErrorCode takeLineEnd(SharedTextFile& file) {
  if (ErrorCode e = fill(file)) return e;
  if (atEnd(file)) return dos::kOk;
  const std::uint8_t first = file.buffer[file.bufferPos];
  if (first == kLf) {
    ++file.bufferPos;
    return dos::kOk;
  }
  if (first != kCr) return dos::kOk;
  ++file.bufferPos;
  // The CR may be the last byte in the buffer. With CR at index 4095 the position is now 4096, and
  // the refill puts a following LF at index 0, where it is taken as part of the same line end
  // instead of giving an empty line.
  if (ErrorCode e = fill(file)) return e;
  if (!atEnd(file) && file.buffer[file.bufferPos] == kLf) ++file.bufferPos;
  return dos::kOk;
}

// Reads up to the line end; keep decides what happens to each byte.
template <typename Keep>
ErrorCode readToLineEnd(SharedTextFile& file, Keep keep) {
  if (ErrorCode e = requireInput(file)) return e;
  for (;;) {
    if (ErrorCode e = fill(file)) return e;
    // The end of the text is no error, so a last line without a line end is returned normally;
    // callers tell an empty line from the end with textEof beforehand.
    if (atEnd(file)) return dos::kOk;
    const std::uint8_t c = file.buffer[file.bufferPos];
    if (c == kCr || c == kLf) return takeLineEnd(file);
    keep(static_cast<char>(c));
    ++file.bufferPos;
  }
}

ErrorCode startOpen(SharedTextFile& file, TextFileState wanted) {
  if (file.open == nullptr) return dos::kFileNotAssigned;
  if (file.state != TextFileState::kClosed) {
    if (ErrorCode e = closeText(file)) return e;
  }
  // The driver's open takes its access from the state, so the state is set before the call.
  file.state = wanted;
  return file.open(file);
}

}  // namespace

std::string_view SharedTextFile::nameView() const {
  return std::string_view(name.data(), std::strlen(name.data()));
}

SharedTextFile::~SharedTextFile() {
  // A destructor has no way to return the result; a caller that needs to know of a write error
  // must call closeText itself.
  if (state != TextFileState::kClosed && close != nullptr) (void)closeText(*this);
}

void assignSharedText(SharedTextFile& file, std::string_view name, OthersRead read,
                      OthersWrite write) {
  // The share mode is a common default that is read when the file is opened, not kept in the file.
  // Opening straight after assigning keeps another setShareMode from changing it.
  setShareMode(read, write);
  // Closed while the old driver pointers are still in place, since closing works through them.
  if (file.state != TextFileState::kClosed) (void)closeText(file);
  file.handle = dos::kNoHandle;
  file.state = TextFileState::kClosed;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  file.open = sharedTextOpen;
  file.read = nullptr;
  file.write = nullptr;
  file.flush = nullptr;
  file.close = nullptr;
  name = name.substr(0, name.find('\0'));
  name = name.substr(0, SharedTextFile::kMaxNameLength);
  file.name.fill('\0');
  std::copy(name.begin(), name.end(), file.name.begin());
}

ErrorCode sharedTextOpen(SharedTextFile& file) {
  std::uint8_t access = 0;
  switch (file.state) {
    case TextFileState::kInput:
      access = dos::kAccessRead;
      break;
    case TextFileState::kOutput:
      access = dos::kAccessWrite;
      break;
    case TextFileState::kAppend:
      access = dos::kAccessReadWrite;
      break;
    case TextFileState::kClosed:
      return dos::kFileNotOpen;
  }
  // The default mode gives the sharing and the state gives the access: with 0x42 as default,
  // reading opens with 0x40 and appending with 0x42.
  file.openMode = static_cast<std::uint8_t>((dos::defaultOpenMode() & kSharingBits) | access);
  const std::string_view name = file.nameView();
  file.bufferPos = 0;
  file.bufferEnd = 0;
  dos::Result<dos::Handle> opened;
  switch (file.state) {
    case TextFileState::kInput:
      opened = dos::open(name, file.openMode);
      if (!opened.ok()) return fail(file, opened.error);
      file.read = sharedTextRead;
      file.flush = noFlush;
      break;
    case TextFileState::kOutput:
      opened = createThenOpen(name, file.openMode);
      if (!opened.ok()) return fail(file, opened.error);
      file.write = sharedTextWrite;
      file.flush = sharedTextWrite;
      break;
    case TextFileState::kAppend: {
      opened = dos::open(name, file.openMode);
      if (!opened.ok()) opened = createThenOpen(name, file.openMode);
      if (!opened.ok()) return fail(file, opened.error);
      const dos::Result<std::uint32_t> end = dos::seek(opened.value, 0, dos::SeekOrigin::kEnd);
      if (!end.ok()) {
        (void)dos::close(opened.value);
        return fail(file, end.error);
      }
      // From here on the file is plain output; requireOutput and closeText test for kOutput alone.
      file.state = TextFileState::kOutput;
      file.write = sharedTextWrite;
      file.flush = sharedTextWrite;
      break;
    }
    case TextFileState::kClosed:
      break;
  }
  file.close = sharedTextClose;
  file.handle = opened.value;
  return dos::kOk;
}

ErrorCode sharedTextRead(SharedTextFile& file) {
  const dos::Result<std::uint16_t> got = dos::read(file.handle, file.buffer);
  if (!got.ok()) return ioResult(got.error);
  // A count of 0 is the physical end and leaves the buffer empty; the clamp keeps later indexing
  // inside the buffer.
  file.bufferEnd = std::min<std::uint16_t>(got.value, SharedTextFile::kBufferSize);
  file.bufferPos = 0;
  return dos::kOk;
}

ErrorCode sharedTextWrite(SharedTextFile& file) {
  if (file.bufferPos == 0) return dos::kOk;
  const std::uint16_t waiting =
      std::min<std::uint16_t>(file.bufferPos, SharedTextFile::kBufferSize);
  const dos::Result<std::uint16_t> put =
      dos::write(file.handle, std::span<const std::uint8_t>(file.buffer.data(), waiting));
  if (!put.ok()) return ioResult(put.error);
  // With 10 bytes waiting and 6 written, the last 4 move to the front, bufferPos becomes 4 and the
  // result is kDiskWriteError.
  const std::uint16_t written = std::min(put.value, waiting);
  // A short write (disk full) keeps the bytes not yet written at the front
  // of the buffer and is a write error, never a silent loss.
  std::copy(file.buffer.begin() + written, file.buffer.begin() + waiting, file.buffer.begin());
  file.bufferPos = static_cast<std::uint16_t>(waiting - written);
  return file.bufferPos == 0 ? dos::kOk : dos::kDiskWriteError;
}

ErrorCode sharedTextClose(SharedTextFile& file) {
  if (ErrorCode e = dos::close(file.handle)) return ioResult(e);
  file.state = TextFileState::kClosed;
  file.handle = dos::kNoHandle;
  return dos::kOk;
}

ErrorCode resetText(SharedTextFile& file) {
  return startOpen(file, TextFileState::kInput);
}
ErrorCode rewriteText(SharedTextFile& file) {
  return startOpen(file, TextFileState::kOutput);
}
ErrorCode appendText(SharedTextFile& file) {
  return startOpen(file, TextFileState::kAppend);
}

dos::Result<bool> textEof(SharedTextFile& file) {
  // An error also reports true, so a loop that tests only the value still stops.
  if (ErrorCode e = requireInput(file)) return {true, e};
  if (ErrorCode e = fill(file)) return {true, e};
  return {atEnd(file), dos::kOk};
}

dos::Result<bool> textEoln(SharedTextFile& file) {
  if (ErrorCode e = requireInput(file)) return {true, e};
  if (ErrorCode e = fill(file)) return {true, e};
  if (atEnd(file)) return {true, dos::kOk};
  const std::uint8_t c = file.buffer[file.bufferPos];
  return {c == kCr || c == kLf, dos::kOk};
}

dos::Result<std::uint8_t> peekChar(SharedTextFile& file) {
  if (ErrorCode e = requireInput(file)) return {kCtrlZ, e};
  if (ErrorCode e = fill(file)) return {kCtrlZ, e};
  if (file.bufferPos >= file.bufferEnd) return {kCtrlZ, dos::kOk};
  return {file.buffer[file.bufferPos], dos::kOk};
}

ErrorCode readChar(SharedTextFile& file, char& c) {
  const dos::Result<std::uint8_t> next = peekChar(file);
  c = static_cast<char>(next.value);
  if (!next.ok()) return next.error;
  // A Ctrl-Z byte in the text is handed out but not passed, so repeated calls give it again.
  if (!atEnd(file)) ++file.bufferPos;
  return dos::kOk;
}

ErrorCode readLine(SharedTextFile& file, base::Text& line) {
  // Cleared first, so an error or the end of the text leaves no part of an earlier line.
  line.clear();
  return readToLineEnd(file, [&line](char c) { line.push_back(c); });
}

ErrorCode skipLine(SharedTextFile& file) {
  return readToLineEnd(file, [](char) {});
}

ErrorCode writeText(SharedTextFile& file, std::string_view text) {
  if (ErrorCode e = requireOutput(file)) return e;
  for (char c : text) {
    // Room is made before a byte is stored: starting empty, of 5000 characters the first 4096 go
    // out when the next one arrives, and the flush below writes the other 904.
    if (file.bufferPos >= SharedTextFile::kBufferSize) {
      if (ErrorCode e = file.write(file)) return e;
    }
    file.buffer[file.bufferPos++] = static_cast<std::uint8_t>(c);
  }
  return file.flush(file);
}

ErrorCode writeLine(SharedTextFile& file, std::string_view text) {
  if (ErrorCode e = writeText(file, text)) return e;
  return writeText(file, "\r\n");
}

ErrorCode flushText(SharedTextFile& file) {
  if (file.state == TextFileState::kClosed) return dos::kFileNotOpen;
  return file.flush(file);
}

ErrorCode closeText(SharedTextFile& file) {
  if (file.state == TextFileState::kClosed || file.close == nullptr) return dos::kFileNotOpen;
  ErrorCode flushed = dos::kOk;
  // The handle is closed even if this last write fails, and the write error, the earlier of the
  // two, is the one returned.
  if (file.state == TextFileState::kOutput) flushed = file.write(file);
  const ErrorCode closed = file.close(file);
  return flushed != dos::kOk ? flushed : closed;
}

}  // namespace door::files
