#pragma once
// Which host line each COM port uses: the setting DOOR_COM<n> or the long
// option --com<n>=VALUE (n = 1..8), with VALUE one of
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
// The two options may follow the line in either order, each once.
// A COM port without a line has no UART.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/line_backend.h"
#include "platform/hw/uart16550.h"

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

// Opens the line set for COM(index + 1); reset takes what the line's device
// says of the UART's speed and frame (a tty's settings). Nothing when the
// port has no line; a line that cannot be set up is reported on stderr and
// gives nothing. The line lives until closeSerialLine; the machine plugs a
// UART in on it.
LineBackend* openSerialLine(int index, hw::UartReset& reset);
// The same for a line named by value rather than by the port's setting
// (a drop file that hands the caller's descriptor over).
LineBackend* openSerialLine(int index, const std::string& value, hw::UartReset& reset);

// The first COM port whose setting names no line, and what is wrong with
// it ("COM1 (listen::99999): the port 99999 is outside 1..65535"),
// checked before anything starts.
std::optional<std::string> lineSettingProblem();

// True when a COM port's line is stdin/stdout: the local console then
// renders to /dev/tty and reads the sysop's keys only from there.
bool callerOnStdio();

// What a COM port's line (index 0 = COM1) still waits on: the address a
// listening line took, or the name of a pty's other end. Nothing once the
// caller is there, or for a line that never waits.
std::optional<std::string> awaitedCaller(int portIndex);

// When the caller last took bytes from a COM port's line (index 0 = COM1),
// or the line last took one from the UART, on hw::monotonicMs; nothing for
// a port without a line.
std::optional<std::int64_t> lineLastProgressMs(int portIndex);

// Closes COM(index + 1)'s line (its UART already unplugged).
void closeSerialLine(int index);

}  // namespace platform::host
