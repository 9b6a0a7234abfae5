#pragma once
// What the door learns of its caller's line beyond the UART's registers,
// and the little it tells the line: the kind of thing a board's line layer
// or a smart modem reports beside the serial port. The program installs
// the line behind its COM ports at start (the door sits below the machine
// that owns them); with none installed every port is "no line": no caller
// to wait for, no progress to report, nothing to probe, and a board's drop
// file alone starts a local visit.

#include <cstdint>
#include <optional>
#include <string>

namespace door::io {

// What the caller's terminal said of itself when asked.
struct CallersTerminal {
  int columns = 0;  // 0 when it did not tell
  int rows = 0;
  std::string description;  // for the sysop: "UTF-8, 80x24, xterm"
};

// Ports are counted from 0 (COM1). Each function of the base is the answer
// for a port without a line.
class CallerLine {
 public:
  virtual ~CallerLine() = default;

  // True when the port has a line to a caller.
  virtual bool present(int /*portIndex*/) { return false; }
  // What the line still waits on before its caller is there (an address,
  // a device's name); nothing once the caller is there.
  virtual std::optional<std::string> awaitedCaller(int /*portIndex*/) { return std::nullopt; }
  // When the caller last took bytes from the line, or the line last took
  // one from the UART, on hw::monotonicMs.
  virtual std::optional<std::int64_t> lastProgressMs(int /*portIndex*/) { return std::nullopt; }
  // How long the door lets its caller take nothing, so that the line
  // writes in pieces a slow reader gets through well within it.
  virtual void setSendBound(int /*portIndex*/, std::int64_t /*ms*/) {}
  // Asks the caller's terminal what it is, once per call, where the line
  // was told to.
  virtual std::optional<CallersTerminal> probeTerminal(int /*portIndex*/) { return std::nullopt; }
  // A file transfer sends bytes, not text: while it runs the line passes
  // them without any character conversion of its own.
  virtual void setBinaryTransfer(bool /*on*/) {}
};

// The line stays the caller's (it must outlive its use); nullptr puts back
// "no line".
void installCallerLine(CallerLine* line);
CallerLine& callerLine();

// Binary transfer on for a scope, off again on every way out.
class BinaryTransferScope {
 public:
  BinaryTransferScope() { callerLine().setBinaryTransfer(true); }
  ~BinaryTransferScope() { callerLine().setBinaryTransfer(false); }
  BinaryTransferScope(const BinaryTransferScope&) = delete;
  BinaryTransferScope& operator=(const BinaryTransferScope&) = delete;
};

}  // namespace door::io
