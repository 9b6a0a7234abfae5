#include "relay.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <string_view>

namespace zmodem_relay {

namespace {

// The number has to fill the whole text: "12x", "-1", an empty text and values above 4294967295
// all fail.
bool parseNumber(std::string_view text, std::uint32_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size();
}

// Splits at the last colon, so an IPv6 host works: "::1:23" gives host "::1" and port "23".
// Without a colon it fails at once. Otherwise it makes up to 100 rounds with 100 ms between them,
// looking the name up again and trying each address found. The caller owns the returned
// descriptor; -1 means failure.
int connectTcp(const std::string& where) {
  const std::size_t colon = where.rfind(':');
  if (colon == std::string::npos) return -1;
  const std::string host = where.substr(0, colon);
  const std::string port = where.substr(colon + 1);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The door may not listen yet: try for a while.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) {
      for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // Close-on-exec keeps the program started later from holding this connection open.
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
          freeaddrinfo(found);
          return fd;
        }
        if (fd >= 0) close(fd);
      }
      freeaddrinfo(found);
    }
    usleep(100 * 1000);
  }
  return -1;
}

// Goes on after partial writes until everything is written, and returns true at once for empty
// input. It works for blocking and non-blocking descriptors alike. False means the rest was not
// written.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Waits up to a second for room rather than spinning. A timeout just leads to another try,
      // so a slow reader is waited for without limit.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 1000);
      // The other end has gone: nothing will ever take the rest.
      if ((p.revents & POLLOUT) == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// Flips bits of about one byte in every `every`, the same bytes for a seed.
class Corrupter {
 public:
  Corrupter(std::uint32_t every, std::uint32_t seed, const char* name, std::FILE* log,
            std::FILE* tee)
      : every_(every), random_(seed), name_(name), log_(log), tee_(tee) {}
  void apply(std::string& bytes) {
    if (every_ != 0) {
      std::uniform_int_distribution<std::uint32_t> pick(0, every_ - 1);
      std::uniform_int_distribution<int> flip(1, 255);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (pick(random_) != 0) continue;
        const auto before = static_cast<unsigned char>(bytes[i]);
        bytes[i] = static_cast<char>(before ^ flip(random_));
        ++count_;
        if (log_ != nullptr) {
          std::fprintf(log_, "%s %llu %02x %02x\n", name_,
                       static_cast<unsigned long long>(offset_ + i), before,
                       static_cast<unsigned char>(bytes[i]));
        }
      }
    }
    // Written through at once: a relay that the test kills after a hang
    // still leaves the end of the exchange, which is what tells the cause.
    if (log_ != nullptr) std::fflush(log_);
    if (tee_ != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), tee_);
      std::fflush(tee_);
    }
    offset_ += bytes.size();
  }
  std::uint64_t count() const { return count_; }

 private:
  std::uint32_t every_;
  std::mt19937 random_;
  const char* name_;
  std::FILE* log_;
  std::FILE* tee_;
  std::uint64_t offset_ = 0;
  std::uint64_t count_ = 0;
};

// Null means either that no file was asked for or that it could not be opened; the latter is
// reported and the relay runs on without it.
std::FILE* openOutput(const std::string& path) {
  if (path.empty()) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "wbe");
  if (f == nullptr) std::fprintf(stderr, "zmodem-relay: cannot write %s\n", path.c_str());
  return f;
}

// The door's side of a telnet line: commands out, IAC IAC as one 0xFF, and
// every other byte as it came (binary data may hold CR LF or CR NUL).
class TelnetFilter {
 public:
  // state_ and verb_ last from call to call, because a read may end in the middle of a command.
  // One filter must therefore see all the door's bytes in order.
  void fromDoor(std::string_view in, std::string& data, std::string& replies) {
    for (const char ch : in) {
      const auto b = static_cast<std::uint8_t>(ch);
      switch (state_) {
        case State::kData:
          if (b == kIac) {
            state_ = State::kIac;
          } else {
            data.push_back(ch);
          }
          break;
        case State::kIac:
          if (b == kIac) {
            data.push_back(ch);
            state_ = State::kData;
          } else if (b >= kWill && b <= kDont) {
            // WILL, WONT, DO and DONT are the neighbouring values 0xFB to 0xFE. The option byte
            // that follows decides nothing but is sent back in the answer.
            verb_ = b;
            state_ = State::kOption;
          } else {
            // SB opens a subnegotiation, which is skipped up to its end; other commands are two
            // bytes long and are dropped here.
            state_ = b == kSb ? State::kSub : State::kData;
          }
          break;
        case State::kOption: {
          // Agree to what the door will do, refuse what it asks of us.
          const std::uint8_t answer = verb_ == kWill ? kDo : verb_ == kDo ? kWont : 0;
          // FF FB 00 (WILL 0) is answered with FF FD 00 (DO 0), and FF FD 00 with FF FC 00 (WONT
          // 0). WONT and DONT get no answer.
          if (answer != 0) replies += {static_cast<char>(kIac), static_cast<char>(answer), ch};
          state_ = State::kData;
          break;
        }
        case State::kSub:
          if (b == kIac) state_ = State::kSubIac;
          break;
        case State::kSubIac:
          // Only IAC SE ends the subnegotiation; after IAC and any other byte, the skipping goes
          // on.
          state_ = b == kSe ? State::kData : State::kSub;
          break;
      }
    }
  }
  // The program's bytes as a telnet peer sends them: 0xFF doubled, CR as CR
  // NUL so the door's line hands back the CR alone.
  static void toDoor(std::string_view in, std::string& out) {
    for (const char ch : in) {
      out.push_back(ch);
      // FF 0D from the program thus leaves as FF FF 0D 00.
      if (static_cast<std::uint8_t>(ch) == kIac) out.push_back(ch);
      if (ch == '\r') out.push_back('\0');
    }
  }

 private:
  static constexpr std::uint8_t kIac = 0xFF, kDont = 0xFE, kDo = 0xFD, kWont = 0xFC, kWill = 0xFB,
                                kSb = 0xFA, kSe = 0xF0;
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
};

}  // namespace

// Returns an empty text on success, otherwise the message to show. Options end at "--", and what
// follows is the program with its arguments, even if it looks like an option. A repeated option
// overrides the earlier one.
std::string parseRelayOptions(int argc, char** argv, RelayOptions& o) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.starts_with("--connect=")) {
      o.connect = arg.substr(10);
    } else if (arg.starts_with("--fd=")) {
      std::uint32_t fd = 0;
      if (!parseNumber(arg.substr(5), fd)) return "--fd needs a number";
      o.doorFd = static_cast<int>(fd);
    } else if (arg.starts_with("--wait-for=")) {
      o.waitFor = arg.substr(11);
      // Lets a carriage return be typed as the two characters \r. Each pass removes one such pair,
      // so the loop ends.
      for (std::size_t at; (at = o.waitFor.find("\\r")) != std::string::npos;) {
        o.waitFor.replace(at, 2, "\r");
      }
    } else if (arg.starts_with("--log=")) {
      o.logPath = arg.substr(6);
    } else if (arg.starts_with("--tee-to-program=")) {
      o.teeToProgram = arg.substr(17);
    } else if (arg.starts_with("--tee-to-door=")) {
      o.teeToDoor = arg.substr(14);
    } else if (arg == "--telnet") {
      o.telnet = true;
    } else if (arg.starts_with("--error-every=")) {
      if (!parseNumber(arg.substr(14), o.errorEvery)) return "--error-every needs a number";
    } else if (arg.starts_with("--seed=")) {
      if (!parseNumber(arg.substr(7), o.seed)) return "--seed needs a number";
    } else if (arg.starts_with("--direction=")) {
      const std::string_view d = arg.substr(12);
      if (d == "to-program") {
        o.direction = Direction::kToProgram;
      } else if (d == "to-door") {
        o.direction = Direction::kToDoor;
      } else if (d == "both") {
        o.direction = Direction::kBoth;
      } else {
        return "--direction is to-program, to-door or both";
      }
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  for (; i < argc; ++i) o.program.emplace_back(argv[i]);
  if (o.program.empty()) return "no program to run";
  // The two tests are equal when both or neither are given, and exactly one is wanted. A negative
  // doorFd stands for not given.
  if (o.connect.empty() == (o.doorFd < 0)) return "give one of --connect and --fd";
  return {};
}

// Returns the program's own exit code, or 128 plus the signal number if a signal killed it. 125
// stands for a failure in setting up the relay, and 127 for a program that could not be executed.
int runRelay(const RelayOptions& o) {
  // Without this, writing to a door that has closed would kill the relay; now the write fails and
  // writeAll returns false.
  signal(SIGPIPE, SIG_IGN);
  const int door = o.doorFd >= 0 ? o.doorFd : connectTcp(o.connect);
  if (door < 0) {
    std::fprintf(stderr, "zmodem-relay: cannot reach the door\n");
    return 125;
  }
  TelnetFilter telnet;
  char buffer[65536];
  std::string early;
  bool doorOpen = true;
  // What the door sent, less the telnet negotiation, which is answered.
  const auto fromDoor = [&](ssize_t n) {
    // Copies out of the shared buffer, so the result survives the next read. n must be positive.
    std::string data;
    if (o.telnet) {
      std::string replies;
      telnet.fromDoor({buffer, static_cast<std::size_t>(n)}, data, replies);
      if (!replies.empty()) writeAll(door, replies);
    } else {
      data.assign(buffer, static_cast<std::size_t>(n));
    }
    return data;
  };
  // Until the door asks for the receiver, its bytes are only looked at.
  while (!o.waitFor.empty()) {
    const ssize_t n = read(door, buffer, sizeof buffer);
    if (n <= 0) return 125;
    early += fromDoor(n);
    const std::size_t at = early.find(o.waitFor);
    if (at != std::string::npos) {
      // Keeps the match itself and what came after it, for the program to receive as its first
      // input.
      early.erase(0, at);
      break;
    }
    // A tail as long as the text is enough to find a match split over two reads: for a text of
    // three characters, the last three are kept.
    if (early.size() > o.waitFor.size()) early.erase(0, early.size() - o.waitFor.size());
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 125;
  const std::string slaveName = ptsname(master);

  const pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    // A new session has no controlling terminal, so the pseudo-terminal opened next can become it.
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0) _exit(125);
    termios t{};
    tcgetattr(slave, &t);
    // Raw mode stops the terminal from echoing, translating line ends or acting on control
    // characters, any of which would damage binary data.
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    // Only input and output go through the relay; stderr stays as inherited, so the program's
    // messages do not mix with the data.
    dup2(slave, 0);
    dup2(slave, 1);
    if (slave > 2) close(slave);
    std::vector<char*> args;
    for (const std::string& a : o.program) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }

  // Keeps a read with nothing waiting from blocking the relay. Writes may then be refused for lack
  // of room, which writeAll handles.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::FILE* log = openOutput(o.logPath);
  std::FILE* teeProgram = openOutput(o.teeToProgram);
  std::FILE* teeDoor = openOutput(o.teeToDoor);
  // A direction that was not chosen gets 0, so its bytes pass unchanged but still reach its tee.
  Corrupter toProgram(o.direction != Direction::kToDoor ? o.errorEvery : 0, o.seed, "to-program",
                      log, teeProgram);
  // The altered seed gives this direction its own random sequence, still repeatable for the same
  // --seed.
  Corrupter toDoor(o.direction != Direction::kToProgram ? o.errorEvery : 0, o.seed ^ 0x9E3779B9u,
                   "to-door", log, teeDoor);
  toProgram.apply(early);
  writeAll(master, early);
  int status = 0;
  bool ended = false;
  while (!ended) {
    // The 50 ms limit on the wait lets the loop notice the program's end even when no bytes
    // arrive.
    pollfd p[2] = {{master, POLLIN, 0}, {door, static_cast<short>(doorOpen ? POLLIN : 0), 0}};
    poll(p, 2, 50);
    if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(door, buffer, sizeof buffer);
      if (n <= 0) {
        // End of file and a read error both count as the door having closed; the loop still runs
        // until the program ends.
        doorOpen = false;
      } else {
        std::string data = fromDoor(n);
        toProgram.apply(data);
        writeAll(master, data);
      }
    }
    if ((p[0].revents & POLLIN) != 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        std::string data(buffer, static_cast<std::size_t>(n));
        toDoor.apply(data);
        if (o.telnet) {
          std::string framed;
          TelnetFilter::toDoor(data, framed);
          data.swap(framed);
        }
        if (doorOpen) writeAll(door, data);
      }
    }
    // Checked without waiting, and after this round's bytes have been passed on. It also fills
    // status for the exit code below.
    if (waitpid(child, &status, WNOHANG) == child) ended = true;
  }
  // What the program said last still goes to the door.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
    if (doorOpen) writeAll(door, std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  std::fprintf(stderr, "zmodem-relay: %llu bytes corrupted to the program, %llu to the door\n",
               static_cast<unsigned long long>(toProgram.count()),
               static_cast<unsigned long long>(toDoor.count()));
  for (std::FILE* f : {log, teeProgram, teeDoor}) {
    if (f != nullptr) std::fclose(f);
  }
  close(door);
  close(master);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace zmodem_relay
