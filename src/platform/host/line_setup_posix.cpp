#include "platform/host/line_setup.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/host/local_console.h"
#include "platform/host/settings.h"
#include "platform/hw/machine.h"

namespace platform::host {

namespace {

// HOST:PORT (HOST may be empty, or an IPv6 address in brackets); on a
// failure, what is wrong. Port 0 is for listening only: the host picks a
// free port, which the waiting screen shows.
std::optional<std::string> splitHostPort(std::string_view rest, LineChoice& choice) {
  const bool listening = choice.type == LineChoice::Type::kListen;
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon + 1 >= rest.size())
    return "no :PORT after the host (HOST:PORT)";
  std::string_view host = rest.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string_view port = rest.substr(colon + 1);
  unsigned long number = 0;
  const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (ptr != port.data() + port.size() ||
      (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
    return "the port \"" + std::string(port) + "\" is not a number";
  }
  const bool inRange = ec == std::errc{} && number <= 65535 && (number >= 1 || listening);
  if (!inRange) {
    return "the port " + std::string(port) + " is outside " + (listening ? "0" : "1") + "..65535";
  }
  choice.host = std::string(host);
  choice.port = std::string(port);
  return std::nullopt;
}

int openSocket(const LineChoice& choice, bool listening) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (listening) hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const char* host = choice.host.empty() ? nullptr : choice.host.c_str();
  if (getaddrinfo(host, choice.port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (listening) {
      const int on = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) break;
    } else if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      break;
    }
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

// Raw bytes both ways, the line's speed and frame as found.
void makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  t.c_iflag &= static_cast<tcflag_t>(
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF));
  t.c_oflag &= static_cast<tcflag_t>(~OPOST);
  t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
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
  if ((t.c_cflag & PARENB) != 0) lcr |= (t.c_cflag & PARODD) != 0 ? 0x08 : 0x18;
  reset.lcr = lcr;
  return reset;
}

// Waits for the one caller of a listening line.
class Listener : public PollSource {
 public:
  Listener(int fd, LineBackend& line) : fd_(fd), line_(line) { addSource(this); }
  ~Listener() override {
    removeSource(this);
    if (fd_ >= 0) close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int descriptor() const override { return fd_; }
  short events() const override { return POLLIN; }
  void onReady(short) override {
    const int caller = accept(fd_, nullptr, nullptr);
    if (caller < 0) return;
    fcntl(caller, F_SETFD, FD_CLOEXEC);
    const int on = 1;
    setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    line_.acceptCaller(caller);
    close(fd_);  // one caller only
    fd_ = -1;
  }

 private:
  int fd_;
  LineBackend& line_;
};

struct Port {
  std::unique_ptr<LineBackend> line;
  std::unique_ptr<Listener> listener;
  bool stdio = false;
  std::string awaited;  // what the line waits on, for the sysop
};

// The address a listening socket took (the port the system chose for 0).
std::string boundAddress(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  const std::string name = host;
  if (name.find(':') != std::string::npos) return "[" + name + "]:" + service;
  return name + ":" + service;
}

std::array<Port, hw::kSerialPortCount> ports;

void complain(int n, const std::string& value, const char* why) {
  std::fprintf(stderr, "korvali: COM%d (%s): %s\n", n, value.c_str(), why);
}

std::unique_ptr<LineBackend> openLine(int n, const std::string& value, const LineChoice& choice,
                                      Port& port, hw::UartReset& reset) {
  switch (choice.type) {
    case LineChoice::Type::kStdio:
      port.stdio = true;
      return std::make_unique<LineBackend>(STDIN_FILENO, STDOUT_FILENO, LineKind::kStdio,
                                           Telnet::kOff, choice.utf8);
    case LineChoice::Type::kFd: {
      struct stat st {};
      if (fstat(choice.fd, &st) != 0) {
        complain(n, value, "no such descriptor");
        return nullptr;
      }
      fcntl(choice.fd, F_SETFD, FD_CLOEXEC);
      LineKind kind = LineKind::kDescriptor;
      if (S_ISSOCK(st.st_mode)) {
        kind = LineKind::kSocket;
      } else if (isatty(choice.fd)) {
        kind = LineKind::kTty;
        makeRaw(choice.fd);
        reset = resetFromTty(choice.fd);
      }
      // The board keeps its copy; ours is shut down only on a hang-up.
      return std::make_unique<LineBackend>(choice.fd, choice.fd, kind,
                                           kind == LineKind::kSocket ? choice.telnet : Telnet::kOff,
                                           choice.utf8);
    }
    case LineChoice::Type::kTcp: {
      const int fd = openSocket(choice, false);
      if (fd < 0) {
        complain(n, value, "cannot connect");
        return nullptr;
      }
      return std::make_unique<LineBackend>(fd, fd, LineKind::kSocket, choice.telnet, choice.utf8);
    }
    case LineChoice::Type::kListen: {
      const int fd = openSocket(choice, true);
      if (fd < 0) {
        complain(n, value, "cannot listen");
        return nullptr;
      }
      auto line =
          std::make_unique<LineBackend>(-1, -1, LineKind::kSocket, choice.telnet, choice.utf8);
      line->setWaitingForCaller(true);
      port.awaited = "listening on " + boundAddress(fd);
      port.listener = std::make_unique<Listener>(fd, *line);
      return line;
    }
    case LineChoice::Type::kTty: {
      const int fd = open(choice.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 || !isatty(fd)) {
        if (fd >= 0) close(fd);
        complain(n, value, "cannot open the serial device");
        return nullptr;
      }
      makeRaw(fd);
      reset = resetFromTty(fd);
      return std::make_unique<LineBackend>(fd, fd, LineKind::kTty, Telnet::kOff, choice.utf8);
    }
    case LineChoice::Type::kPty: {
      const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        if (fd >= 0) close(fd);
        complain(n, value, "cannot create a pty");
        return nullptr;
      }
      const char* name = ptsname(fd);
      const std::string peer = name != nullptr ? name : "";
      // The caller's side passes bytes raw; the setting stays with the pty.
      const int slave = open(peer.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (slave >= 0) {
        makeRaw(slave);
        close(slave);
      }
      // On the terminal the console draws on, the line would land in the
      // middle of its screen, where the waiting screen names the pty anyway.
      if (!(localConsoleRendering() && isatty(STDERR_FILENO))) {
        std::fprintf(stderr, "korvali: COM%d on %s\n", n, peer.c_str());
        std::fflush(stderr);
      }
      auto line =
          std::make_unique<LineBackend>(fd, fd, LineKind::kPtyMaster, Telnet::kOff, choice.utf8);
      line->setWaitingForCaller(true);
      port.awaited = "pty " + peer;
      return line;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<LineChoice> parseLineChoice(std::string_view text, std::string* problem) {
  const auto fail = [problem](std::string why) -> std::optional<LineChoice> {
    if (problem != nullptr) *problem = std::move(why);
    return std::nullopt;
  };
  LineChoice choice;
  constexpr std::string_view kTelnetSuffix = ",telnet";
  constexpr std::string_view kUtf8Suffix = ",utf8";
  for (;;) {
    if (choice.telnet == Telnet::kOff && text.ends_with(kTelnetSuffix)) {
      choice.telnet = Telnet::kOn;
      text.remove_suffix(kTelnetSuffix.size());
    } else if (choice.utf8 == Utf8::kOff && text.ends_with(kUtf8Suffix)) {
      choice.utf8 = Utf8::kOn;
      text.remove_suffix(kUtf8Suffix.size());
    } else {
      break;
    }
  }
  const bool socketish =
      text.starts_with("tcp:") || text.starts_with("listen:") || text.starts_with("fd:");
  if (choice.telnet == Telnet::kOn && !socketish) {
    return fail("\",telnet\" goes only with a socket (fd:, tcp:, listen:)");
  }
  if (text == "stdio") {
    choice.type = LineChoice::Type::kStdio;
  } else if (text == "pty") {
    choice.type = LineChoice::Type::kPty;
  } else if (text.starts_with("fd:")) {
    choice.type = LineChoice::Type::kFd;
    const std::string_view n = text.substr(3);
    const auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), choice.fd);
    if (n.empty() || ec != std::errc{} || ptr != n.data() + n.size() || choice.fd < 0) {
      return fail("fd: needs a descriptor number (fd:3)");
    }
  } else if (text.starts_with("tcp:")) {
    choice.type = LineChoice::Type::kTcp;
    if (auto why = splitHostPort(text.substr(4), choice)) return fail(*why);
    if (choice.host.empty()) return fail("tcp: needs a host (tcp:HOST:PORT)");
  } else if (text.starts_with("listen:")) {
    choice.type = LineChoice::Type::kListen;
    if (auto why = splitHostPort(text.substr(7), choice)) return fail(*why);
  } else if (text.starts_with("tty:")) {
    choice.type = LineChoice::Type::kTty;
    if (text.size() == 4) return fail("tty: needs the device's path (tty:/dev/ttyS0)");
    choice.path = std::string(text.substr(4));
  } else {
    return fail(
        "not a line (stdio, fd:N, tcp:HOST:PORT, listen:HOST:PORT, tty:PATH, pty;"
        " sockets take ,telnet, every line ,utf8)");
  }
  return choice;
}

LineBackend* openSerialLine(int index, hw::UartReset& reset) {
  if (index < 0 || index >= hw::kSerialPortCount) return nullptr;
  const int n = index + 1;
  const std::string env = "DOOR_COM" + std::to_string(n);
  const std::string option = "com" + std::to_string(n);
  const auto value = setting(env, option);
  if (!value || value->empty()) return nullptr;
  return openSerialLine(index, *value, reset);
}

LineBackend* openSerialLine(int index, const std::string& value, hw::UartReset& reset) {
  if (index < 0 || index >= hw::kSerialPortCount) return nullptr;
  const int n = index + 1;
  std::string problem;
  const auto choice = parseLineChoice(value, &problem);
  if (!choice) {
    complain(n, value, problem.c_str());
    return nullptr;
  }
  Port& port = ports[static_cast<std::size_t>(index)];
  port = Port{};
  port.line = openLine(n, value, *choice, port, reset);
  return port.line.get();
}

std::optional<std::string> lineSettingProblem() {
  for (int n = 1; n <= hw::kSerialPortCount; ++n) {
    const std::string env = "DOOR_COM" + std::to_string(n);
    const auto value = setting(env, "com" + std::to_string(n));
    if (!value || value->empty()) continue;
    std::string problem;
    if (!parseLineChoice(*value, &problem)) {
      return "COM" + std::to_string(n) + " (" + *value + "): " + problem;
    }
  }
  return std::nullopt;
}

bool callerOnStdio() {
  for (const Port& p : ports) {
    if (p.stdio) return true;
  }
  for (int n = 1; n <= hw::kSerialPortCount; ++n) {
    const auto value = setting("DOOR_COM" + std::to_string(n), "com" + std::to_string(n));
    if (!value) continue;
    const auto choice = parseLineChoice(*value);
    if (choice && choice->type == LineChoice::Type::kStdio) return true;
  }
  return false;
}

std::optional<std::string> awaitedCaller(int portIndex) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return std::nullopt;
  const Port& port = ports[static_cast<std::size_t>(portIndex)];
  if (!port.line || !port.line->waitingForCaller()) return std::nullopt;
  return port.awaited;
}

std::optional<std::int64_t> lineLastProgressMs(int portIndex) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return std::nullopt;
  const Port& port = ports[static_cast<std::size_t>(portIndex)];
  if (!port.line) return std::nullopt;
  return port.line->lastProgressMs();
}

void closeSerialLine(int index) {
  if (index < 0 || index >= hw::kSerialPortCount) return;
  Port& port = ports[static_cast<std::size_t>(index)];
  port.listener.reset();
  port.line.reset();
  port = Port{};
}

}  // namespace platform::host
