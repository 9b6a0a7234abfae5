#pragma once
// The openers of the host lines, one per kind (line_<kind>_posix.cpp), and
// what they share. Only the line set-up uses them.

#include <memory>
#include <string>

#include "platform/host/line_backend.h"
#include "platform/host/line_choice.h"
#include "platform/host/poll.h"
#include "platform/hw/uart16550.h"

namespace platform::host {

// A line as opened for a COM port; no line, and why, when it failed.
struct OpenedLine {
  std::unique_ptr<LineBackend> line;
  std::unique_ptr<PollSource> listener;  // a listening socket, until its caller comes
  std::string awaited;                   // what the line waits on, for the sysop
  bool stdio = false;
  hw::UartReset reset;  // the UART's speed and frame as the device has them
  std::string failure;
};

OpenedLine openStdioLine(const LineChoice& choice);
OpenedLine openFdLine(const LineChoice& choice);
OpenedLine openTcpLine(const LineChoice& choice);
OpenedLine openListenLine(const LineChoice& choice);
OpenedLine openTtyLine(const LineChoice& choice);
OpenedLine openPtyLine(int com, const LineChoice& choice);

// A connected or listening TCP socket for the choice's host and port, or -1.
int openSocket(const LineChoice& choice, bool listening);

// A terminal device passes bytes raw both ways; the UART starts with the
// speed and frame the device has.
void makeRaw(int fd);
hw::UartReset resetFromTty(int fd);

}  // namespace platform::host
