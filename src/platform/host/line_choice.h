#pragma once
// The line setting of a COM port (DOOR_COM<n> or --com<n>=VALUE, n = 1..8),
// parsed; VALUE is one of
//   stdio              the caller on stdin/stdout
//   fd:N               a socket or tty inherited from the board on descriptor N
//   tcp:HOST:PORT      connect to HOST:PORT
//   listen:HOST:PORT   wait there for one caller (the door goes on once it comes)
//   tty:PATH           a serial device, its line settings as found
//   pty                a fresh pty; the name of its other end goes to stderr
// Socket lines take ",telnet" (tcp:, listen:, fd:): telnet commands are
// removed from input and answered, 0xFF is doubled on output.
// Every line takes ",utf8", for a caller whose terminal speaks UTF-8: the
// door's CP437 goes out as UTF-8 and the caller's UTF-8 comes in as CP437.
// ",cp437" says so outright (the door's bytes as they are, the default);
// ",auto" finds out per call, asking the caller's terminal at connect
// (terminal_probe.h), and on ",telnet" lines its type and size too.
// The options may follow the line in any order; one charset at most.
// A COM port without a line has no UART.

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/line_backend.h"

namespace platform::host {

struct LineChoice {
  enum class Type { kStdio, kFd, kTcp, kListen, kTty, kPty };
  Type type = Type::kStdio;
  int fd = -1;
  std::string host;
  std::string port;
  std::string path;
  Telnet telnet = Telnet::kOff;
  Utf8 utf8 = Utf8::kOff;
};

// Nothing when the text names no line; problem (when given) then says what
// is wrong with it ("the port 99999 is outside 1..65535").
std::optional<LineChoice> parseLineChoice(std::string_view text, std::string* problem = nullptr);

}  // namespace platform::host
