// One slow caller against the door, for scripts/stress/slow_readers.sh.
// The board directory is ready (drop file, wall, a large CUSTOM.ANS); this
// program gives the door its caller's line of the kind asked for, reads
// from it at a steady number of bytes a second for a while, and then says
// whether the door kept the caller: a kept caller is still connected at
// the end of the slow phase, then reads the rest at full speed, gets the
// question, answers "n" and sees the door end with 0. One line of figures
// on stdout; exit 0 when the caller was kept, 1 when the door dropped it,
// 2 on a fault of the run itself.
//
//   slow_reader KORVALI BOARD KIND RATE SLOW_SECONDS
//     KIND  unix  a Unix socket handed over as descriptor 3 (fd:3)
//           tcp   a loopback TCP connection handed over as descriptor 3
//           pty   a pty the door makes itself (DOOR_COM1=pty)
//           fdpty a pty whose other end is handed over as descriptor 3
//     RATE  bytes a second (0: the caller reads nothing)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";
constexpr std::string_view kPtyNotice = "korvali: COM1 on ";

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "slow_reader: %s: %s\n", what, std::strerror(errno));
  std::exit(2);
}

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Door {
  pid_t pid = -1;
  int errorPipe = -1;  // the door's stderr
  std::string errors;
  bool ended = false;
  int code = -1;
  double endedAt = 0;  // seconds after the start

  void readErrors() {
    char buffer[512];
    for (;;) {
      const ssize_t n = ::read(errorPipe, buffer, sizeof buffer);
      if (n <= 0) return;
      errors.append(buffer, static_cast<std::size_t>(n));
    }
  }
  bool checkEnded(Clock::time_point start) {
    if (ended) return true;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return false;
    ended = true;
    endedAt = secondsSince(start);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
};

// Starts the door in board with the given COM1 setting and, when line is
// not -1, that descriptor as its descriptor 3.
Door startDoor(const char* korvali, const char* board, const char* com1, int line) {
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) fault("pipe");
  Door door;
  door.pid = ::fork();
  if (door.pid < 0) fault("fork");
  if (door.pid == 0) {
    ::setsid();
    if (line >= 0) ::dup2(line, 3);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(errors[1], 2);
    if (::chdir(board) != 0) ::_exit(127);
    ::unsetenv("PCEXPRESS");
    ::setenv("DOOR_COM1", com1, 1);
    ::execl(korvali, korvali, "/N0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(errors[1]);
  door.errorPipe = errors[0];
  ::fcntl(door.errorPipe, F_SETFL, O_NONBLOCK);
  return door;
}

void makeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) fault("tcgetattr");
  ::cfmakeraw(&t);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) fault("tcsetattr");
}

// A loopback TCP connection: the first descriptor is the caller's end.
std::pair<int, int> tcpPair() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fault("listen");
  }
  const int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (caller < 0 || ::connect(caller, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    fault("connect");
  }
  const int doors = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (doors < 0) fault("accept");
  ::close(listener);
  return {caller, doors};
}

// The caller's end of the line of the kind asked for, and the door on it.
int connectCaller(const char* korvali, const char* board, std::string_view kind, Door& door) {
  if (kind == "unix" || kind == "tcp" || kind == "fdpty") {
    int caller = -1, doors = -1;
    if (kind == "unix") {
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) fault("socketpair");
      caller = pair[0];
      doors = pair[1];
    } else if (kind == "tcp") {
      std::tie(caller, doors) = tcpPair();
    } else {
      // As a board hands a pty over: raw, the door gets the terminal end.
      if (::openpty(&caller, &doors, nullptr, nullptr, nullptr) != 0) fault("openpty");
      ::fcntl(caller, F_SETFD, FD_CLOEXEC);
      makeRaw(doors);
    }
    door = startDoor(korvali, board, "fd:3", doors);
    ::close(doors);
    return caller;
  }
  if (kind != "pty") {
    std::fprintf(stderr, "slow_reader: unknown line kind %.*s\n", static_cast<int>(kind.size()),
                 kind.data());
    std::exit(2);
  }
  door = startDoor(korvali, board, "pty", -1);
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    door.readErrors();
    const auto at = door.errors.find(kPtyNotice);
    const auto end = at == std::string::npos ? at : door.errors.find('\n', at);
    if (end != std::string::npos) {
      const std::string name =
          door.errors.substr(at + kPtyNotice.size(), end - at - kPtyNotice.size());
      // A caller's terminal program opens the pty and leaves it as it is.
      const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) fault("open pty");
      return fd;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "slow_reader: the door named no pty: %s\n", door.errors.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: slow_reader KORVALI BOARD KIND RATE SLOW_SECONDS\n");
    return 2;
  }
  const std::string_view kind = argv[3];
  const double rate = std::atof(argv[4]);
  const double slowSeconds = std::atof(argv[5]);
  ::signal(SIGPIPE, SIG_IGN);

  const auto start = Clock::now();
  Door door;
  const int fd = connectCaller(argv[1], argv[2], kind, door);

  // The slow phase: one read a byte, 1 / rate seconds apart, as a line of
  // that speed delivers them; a line that had nothing to deliver for a
  // while does not make up for it afterwards (at most one byte of credit).
  std::size_t taken = 0;
  bool lineEnded = false;
  std::string tail;
  const double gap = rate > 0 ? 1 / rate : 0;
  double nextAt = 0;
  while (secondsSince(start) < slowSeconds && !door.checkEnded(start)) {
    door.readErrors();
    const double now = secondsSince(start);
    if (rate > 0 && now >= nextAt) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
          ++taken;
          tail.push_back(c);
          if (tail.size() > 64) tail.erase(0, tail.size() - 64);
          nextAt = std::max(nextAt, now - gap) + gap;
          continue;
        }
        lineEnded = true;  // end of input: the door let the line go
        break;
      }
    }
    const double wait = rate > 0 ? std::clamp(nextAt - now, 0.0001, 0.005) : 0.1;
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  const std::size_t slowBytes = taken;

  // Kept: the rest at full speed up to the question, then "n".
  bool gotQuestion = false;
  if (!lineEnded && !door.checkEnded(start)) {
    std::string seen = tail;
    char buffer[65536];
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      taken += static_cast<std::size_t>(n);
      seen.append(buffer, static_cast<std::size_t>(n));
      if (seen.find(kQuestion) != std::string::npos) {
        gotQuestion = true;
        break;
      }
      if (seen.size() > 256) seen.erase(0, seen.size() - 256);
    }
    if (gotQuestion && ::write(fd, "n", 1) != 1) gotQuestion = false;
  }
  // Whatever else the door sends is read, so that its goodbye drains.
  const auto endBy = Clock::now() + std::chrono::seconds(30);
  while (!door.checkEnded(start) && Clock::now() < endBy) {
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0 && ::read(fd, buffer, sizeof buffer) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    door.readErrors();
  }
  if (!door.checkEnded(start)) {
    ::kill(door.pid, SIGKILL);
    ::waitpid(door.pid, nullptr, 0);
    std::fprintf(stderr, "slow_reader: the door did not end\n");
    return 2;
  }
  const bool kept = gotQuestion && door.code == 0;
  std::printf("kind=%.*s rate=%g kept=%s exit=%d ended_s=%.1f slow_bytes=%zu bytes=%zu\n",
              static_cast<int>(kind.size()), kind.data(), rate, kept ? "yes" : "no", door.code,
              door.endedAt, slowBytes, taken);
  return kept ? 0 : 1;
}
