#pragma once
// The plain transcript of the local console for when there is no terminal
// to render to: the UTF-8 of what teletype output writes (text, CR, LF and
// BS as they are; the bell is left out), so a script or a board's log sees
// what the door shows.

#include <string>

namespace platform::host {

class Transcript {
 public:
  explicit Transcript(int fd) : fd_(fd) {}

  // One byte of teletype output (CP437).
  void put(char byte);
  // Writes what is buffered. A descriptor that fails (a closed pipe) is
  // given up: later output is dropped, the door goes on.
  void flush();
  // Writes every byte at once from now on (the last words of a program
  // that is ending, after its console has been stopped).
  void setImmediate() { immediate_ = true; }

 private:
  int fd_;
  bool failed_ = false;
  bool immediate_ = false;
  std::string buffer_;
};

}  // namespace platform::host
