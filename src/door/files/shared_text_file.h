#pragma once
// A buffered text file that opens through DOS handles with an explicit
// sharing mode, so display files can be read while the board or other
// nodes have them open. The driver's operations are chosen when the file
// is opened; the text operations below work through them and return the
// I/O result (0 or a DOS / run-time error number).

#include <array>
#include <cstdint>
#include <string_view>

#include "base/counted_string.h"
#include "door/files/file_services.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"

namespace door::files {

using platform::dos::ErrorCode;

// Append is asked for by appendText and becomes Output once open.
enum class TextFileState : std::uint8_t { kClosed, kInput, kOutput, kAppend };

struct SharedTextFile;
using TextFileOperation = ErrorCode (*)(SharedTextFile&);

struct SharedTextFile {
  // A page: a display file is read in a few large reads, not one for
  // every 128 bytes.
  static constexpr std::size_t kBufferSize = 4096;
  static constexpr std::size_t kMaxNameLength = 79;

  SharedTextFile() = default;
  ~SharedTextFile();  // closes a file left open, writing what is buffered
  SharedTextFile(const SharedTextFile&) = delete;
  SharedTextFile& operator=(const SharedTextFile&) = delete;

  platform::dos::Handle handle = platform::dos::kNoHandle;
  TextFileState state = TextFileState::kClosed;
  std::array<std::uint8_t, kBufferSize> buffer{};
  std::uint16_t bufferPos = 0;  // next byte to read, or bytes waiting to be written
  std::uint16_t bufferEnd = 0;  // valid bytes after a read
  std::uint8_t openMode = 0;
  std::array<char, kMaxNameLength + 1> name{};  // zero-terminated

  TextFileOperation open = nullptr;
  TextFileOperation read = nullptr;
  TextFileOperation write = nullptr;
  TextFileOperation flush = nullptr;
  TextFileOperation close = nullptr;

  std::string_view nameView() const;
};

// Sets the share mode (as setShareMode) and prepares the file: closed,
// no handle, the driver's open, the name cut to 79 characters.
void assignSharedText(SharedTextFile& file, std::string_view name, OthersRead read,
                      OthersWrite write);

// The driver. Its open takes its access from the requested state (read
// for Input, write for Output, read/write for Append) and its sharing
// from the default open mode; failures leave the file closed.
ErrorCode sharedTextOpen(SharedTextFile& file);
ErrorCode sharedTextRead(SharedTextFile& file);
ErrorCode sharedTextWrite(SharedTextFile& file);
ErrorCode sharedTextClose(SharedTextFile& file);

// Opening. A file still open is closed first.
ErrorCode resetText(SharedTextFile& file);    // existing file, for reading
ErrorCode rewriteText(SharedTextFile& file);  // created or emptied, for writing
ErrorCode appendText(SharedTextFile& file);   // written at its end; created if missing

// Reading. The text ends at the physical end or at a Ctrl-Z byte; a line
// ends at CR LF, CR or LF.
platform::dos::Result<bool> textEof(SharedTextFile& file);
platform::dos::Result<bool> textEoln(SharedTextFile& file);
// The next byte without taking it; Ctrl-Z at the end.
platform::dos::Result<std::uint8_t> peekChar(SharedTextFile& file);
// The same without any I/O while the buffer holds the next byte of a file
// open for input; -1 when the buffer is used up (or the file is not open
// for input), so that textEof and peekChar have to look.
inline int bufferedChar(const SharedTextFile& file) {
  if (file.state != TextFileState::kInput || file.bufferPos >= file.bufferEnd) return -1;
  return file.buffer[file.bufferPos];
}
// The next byte; at the end Ctrl-Z, and the position stays there.
ErrorCode readChar(SharedTextFile& file, char& c);
// The rest of the line (its first 255 characters), then past its end.
ErrorCode readLine(SharedTextFile& file, base::Text& line);
// Past the end of the current line.
ErrorCode skipLine(SharedTextFile& file);

// Writing. Each call ends by handing the buffer to the driver.
ErrorCode writeText(SharedTextFile& file, std::string_view text);
ErrorCode writeLine(SharedTextFile& file, std::string_view text);
ErrorCode flushText(SharedTextFile& file);

ErrorCode closeText(SharedTextFile& file);

}  // namespace door::files
