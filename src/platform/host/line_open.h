#pragma once
// The openers of the host lines, one per kind (line_<kind>_posix.cpp), and
// what they share. Only the line set-up uses them.

#include <memory>
#include <string>
#include <vector>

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
  // Terminals the line made raw, given back as they were when it closes.
  std::vector<int> terminals;
};

OpenedLine openStdioLine(const LineChoice& choice);
OpenedLine openFdLine(const LineChoice& choice);
OpenedLine openTcpLine(const LineChoice& choice);
OpenedLine openListenLine(const LineChoice& choice);
OpenedLine openTtyLine(const LineChoice& choice);
OpenedLine openPtyLine(int com, const LineChoice& choice);

// A connected or listening TCP socket for the choice's host and port, or -1
// with why saying what failed and the system's reason.
int openSocket(const LineChoice& choice, bool listening, std::string& why);

// Every TCP line sends each write at once: a caller's keys and the door's
// answers are small and would otherwise wait for the last one's ack.
void setNoDelay(int fd);

// A terminal device passes bytes raw both ways; the UART starts with the
// speed and frame the device has.
void makeRaw(int fd);
// The same for a terminal that outlives the line (the caller's terminal
// on stdio or a handed-over descriptor, a serial device): its mode is
// remembered first, so that it goes back as it was when the line closes
// and on every end of the program. False when fd is no terminal.
bool makeLineRaw(int fd, OpenedLine& opened);
hw::UartReset resetFromTty(int fd);

}  // namespace platform::host
