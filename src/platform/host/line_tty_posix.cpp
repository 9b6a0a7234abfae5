// A serial device by its path, and the terminal modes every terminal line
// shares.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/host/line_open.h"
#include "platform/host/terminal_modes.h"

namespace platform::host {

// Raw bytes both ways, the line's speed and frame as found.
void makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  // These flags would alter the byte stream: ISTRIP cuts the eighth bit, ICRNL turns CR into LF,
  // and IXON swallows Ctrl-S and Ctrl-Q.
  t.c_iflag &= static_cast<tcflag_t>(
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF));
  t.c_oflag &= static_cast<tcflag_t>(~OPOST);
  t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  // A blocking read returns as soon as one byte is there, with no timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

bool makeLineRaw(int fd, OpenedLine& opened) {
  // The old mode is saved before any change. If that fails, the terminal stays as it is and is not
  // listed in terminals, whose entries closeSerialLine restores.
  if (!rememberTerminalMode(fd, TerminalUse::kLine)) return false;
  makeRaw(fd);
  opened.terminals.push_back(fd);
  return true;
}

hw::UartReset resetFromTty(int fd) {
  hw::UartReset reset;
  termios t{};
  if (tcgetattr(fd, &t) != 0) return reset;
  struct Rate {
    speed_t code;
    unsigned baud;
  };
  static constexpr std::array<Rate, 11> kRates{{{B110, 110},
                                                {B300, 300},
                                                {B1200, 1200},
                                                {B2400, 2400},
                                                {B4800, 4800},
                                                {B9600, 9600},
                                                {B19200, 19200},
                                                {B38400, 38400},
                                                {B57600, 57600},
                                                {B115200, 115200},
                                                {B230400, 230400}}};
  const speed_t speed = cfgetospeed(&t);
  for (const Rate& r : kRates) {
    // The divisor is 115200 over the speed: 9600 gives 12 and 110 gives 1047. For 230400
    // whole-number division would give 0, so it is held at 1. A speed missing from the table keeps
    // the default divisor.
    if (r.code == speed)
      reset.divisor = static_cast<std::uint16_t>(r.baud >= 115200 ? 1 : 115200 / r.baud);
  }
  std::uint8_t lcr = 0;
  switch (t.c_cflag & CSIZE) {
    case CS5:
      lcr = 0;
      break;
    case CS6:
      lcr = 1;
      break;
    case CS7:
      lcr = 2;
      break;
    default:
      lcr = 3;
      break;
  }
  if ((t.c_cflag & CSTOPB) != 0) lcr |= hw::LCR_STOP2;
  // 0x08 stands for odd parity and 0x18 for even: a tty at 7E1 ends up as 2 | 0x18 = 0x1A.
  if ((t.c_cflag & PARENB) != 0) lcr |= (t.c_cflag & PARODD) != 0 ? 0x08 : 0x18;
  reset.lcr = lcr;
  return reset;
}

OpenedLine openTtyLine(const LineChoice& choice) {
  // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the device from becoming
  // the door's controlling terminal.
  const int fd = open(choice.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || !isatty(fd)) {
    // isatty's ENOTTY says "not a terminal" in the system's words.
    const std::string reason = std::strerror(errno);
    // The reason is copied before this, since close may set errno anew.
    if (fd >= 0) close(fd);
    return OpenedLine{.failure = "cannot open " + choice.path + ": " + reason};
  }
  OpenedLine opened;
  makeLineRaw(fd, opened);
  // Raw mode leaves the speed and c_cflag alone, so what is read here is still the setting the
  // device was found with.
  opened.reset = resetFromTty(fd);
  opened.line = std::make_unique<LineBackend>(fd, fd, LineKind::kTty, Telnet::kOff, choice.utf8);
  return opened;
}

}  // namespace platform::host
