#pragma once
// The plain transcript of the local console for when there is no terminal
// to render to: the UTF-8 of what teletype output writes (text, CR, LF and
// BS as they are; the bell is left out), so a script or a board's log sees
// what the door shows. It is written out every 4 KB and after every poll
// round, so a reader sees each line by the time the door waits.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/control_chars.h"

namespace platform::host {

class Transcript {
 public:
  explicit Transcript(int fd) : fd_(fd) {}

  // One byte of teletype output (CP437). Printable ASCII, its own UTF-8,
  // goes straight into the buffer.
  void put(char byte) {
    if (base::isPrintableAscii(static_cast<std::uint8_t>(byte)) && length_ < room_) {
      buffer_[length_++] = byte;
      return;
    }
    putOther(byte);
  }
  // What put's first branch keeps, for a writer that does the same itself:
  // printable ASCII goes into block()[*used()] while *used() is below
  // *room() (no room once every byte goes at once).
  char* block() { return buffer_.data(); }
  std::size_t* used() { return &length_; }
  const std::size_t* room() const { return &room_; }
  // Writes what is buffered. A descriptor that fails (a closed pipe) is
  // given up: later output is dropped, the door goes on.
  void flush();
  // Writes every byte at once from now on (the last words of a program
  // that is ending, after its console has been stopped).
  void setImmediate() {
    immediate_ = true;
    room_ = 0;
  }

 private:
  static constexpr std::size_t kFlushBytes = 4096;
  // Room for the longest UTF-8 of one byte past the flush mark.
  static constexpr std::size_t kCapacity = kFlushBytes + 8;

  void putOther(char byte);
  void append(const char* bytes, std::size_t count);

  int fd_;
  bool failed_ = false;
  bool immediate_ = false;
  std::array<char, kCapacity> buffer_{};
  std::size_t length_ = 0;
  std::size_t room_ = kFlushBytes;  // 0 once immediate
};

}  // namespace platform::host
