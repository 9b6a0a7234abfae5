/*
 * Plays the far side of a door's line and starts the door itself. A CallerEnd owns one descriptor;
 * pumpOnce moves its bytes, and take passes what arrives through a telnet filter to an emulated
 * screen, whose replies join the keys waiting to go out. No thread runs behind it, so a test that
 * stops pumping is a caller who has stopped reading. Door spawns the program with its stderr in a
 * scratch file, and the free functions watch the process through /proc or set up ports and ptys.
 */
#include "e2e/remote_line.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;

// Shared by the emulated screen and the window size set on the pty, so the door and the caller
// agree on where rows end.
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr Milliseconds kSendLimit(5000);

constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;

// kSub lies inside a subnegotiation; kSubCommand is the same after an IAC, when the next byte
// decides whether it ends.
enum TelnetState { kData, kCommand, kOption, kSub, kSubCommand };

// Adds the flag to those already set. Without it, a write of more than the line can hold would
// block the test in pumpOnce.
void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

// Takes ownership of the descriptor. A negative one, such as a failed accept returns, is allowed:
// pumpOnce then does nothing.
CallerEnd::CallerEnd(int fd, TelnetClient telnet, test_support::Charset charset)
    : fd_(fd),
      telnet_(telnet),
      screen_(std::make_unique<test_support::TerminalScreen>(kRows, kColumns, charset)) {
  if (fd_ >= 0) setNonBlocking(fd_);
}

CallerEnd::~CallerEnd() {
  hangUp();
}

// Can be called again, as the destructor does after a line has already closed. Unsent bytes are
// dropped with the line.
void CallerEnd::hangUp() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  outgoing_.clear();
}

// Keeps the raw bytes in received_ and the filtered ones in data_. The telnet state is a member
// because a read can end in the middle of a sequence: 255 251 at the end of one call and 1 at the
// start of the next still yield no text.
void CallerEnd::take(std::string_view bytes) {
  received_.append(bytes);
  std::string plain;
  if (telnet_ == TelnetClient::kOff) {
    plain = bytes;
  } else {
    for (const char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      switch (telnetState_) {
        case kData:
          if (b == kIac) {
            telnetState_ = kCommand;
          } else {
            plain.push_back(ch);
          }
          break;
        case kCommand:
          // A doubled IAC stands for one data byte: 255 255 adds a single 255 to the text.
          if (b == kIac) {
            plain.push_back(ch);
            telnetState_ = kData;
          } else if (b == kSb) {
            telnetState_ = kSub;
          } else if (b >= kWill && b <= kDont) {
            // WILL, WONT, DO and DONT (251 to 254) have one option byte after them, which kOption
            // swallows. Other commands end here.
            telnetState_ = kOption;
          } else {
            telnetState_ = kData;
          }
          break;
        case kOption:
          telnetState_ = kData;
          break;
        case kSub:
          if (b == kIac) telnetState_ = kSubCommand;
          break;
        case kSubCommand:
          // Only IAC SE leaves the subnegotiation. An escaped 255 255 in its payload goes back to
          // kSub, so the rest is not taken for text.
          telnetState_ = b == kSe ? kData : kSub;
          break;
      }
    }
  }
  data_ += plain;
  screen_->feed(plain);
  const std::string replies = screen_->takeReplies();
  // The replies are only queued here; they leave on a later pumpOnce. The rewrite hook, when set,
  // is called for non-empty replies only.
  outgoing_ += rewrite_ && !replies.empty() ? rewrite_(replies) : replies;
}

// One poll, then at most one write and one read. It may return well before the wait is over, so
// callers loop against a deadline of their own.
void CallerEnd::pumpOnce(Milliseconds wait) {
  if (fd_ < 0) return;
  // POLLOUT is asked for only with bytes to send; an idle line is nearly always writable, and poll
  // would return at once each time.
  pollfd p{fd_, static_cast<short>(POLLIN | (outgoing_.empty() ? 0 : POLLOUT)), 0};
  // A negative timeout would make poll wait without end, and the upper bound keeps the value
  // within an int.
  const auto ms = std::clamp<std::int64_t>(wait.count(), 0, 60'000);
  if (::poll(&p, 1, static_cast<int>(ms)) <= 0) return;
  if ((p.revents & POLLOUT) != 0 && !outgoing_.empty()) {
    const ssize_t w = ::write(fd_, outgoing_.data(), outgoing_.size());
    // A short write leaves the rest queued, in order, for the next round.
    if (w > 0) outgoing_.erase(0, static_cast<std::size_t>(w));
  }
  // A hang-up still leads to a read, since the last bytes may be waiting; the line is closed only
  // when read reports the end or an error.
  if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buffer[65536];
    const ssize_t r = ::read(fd_, buffer, sizeof buffer);
    if (r > 0) {
      take(std::string_view(buffer, static_cast<std::size_t>(r)));
    } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
      hangUp();  // EOF, a reset, or EIO once a pty's other side is gone
    }
  }
}

void CallerEnd::pump(Milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (open()) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    pumpOnce(left);
  }
}

bool CallerEnd::waitForText(std::string_view utf8, Milliseconds timeout) {
  return pumpUntil([&] { return screen_->contains(utf8); }, timeout);
}

// The predicate never holds, so the answer comes from open() and not from pumpUntil. Output that
// arrives meanwhile is still taken in.
bool CallerEnd::waitForClose(Milliseconds timeout) {
  pumpUntil([] { return false; }, timeout);
  return !open();
}

// The bytes go behind any screen replies still queued. Pumping also reads, so a door that is
// itself blocked on output can drain and get to its input. After kSendLimit it gives up, and the
// remainder stays queued.
bool CallerEnd::send(std::string_view bytes) {
  outgoing_.append(bytes);
  const auto deadline = Clock::now() + kSendLimit;
  while (!outgoing_.empty()) {
    if (!open() || Clock::now() >= deadline) return false;
    pumpOnce(Milliseconds(10));
  }
  return true;
}

// Rows count from 1, which leaves 0 to mean "not on the screen"; tests wait for 0 to see a prompt
// disappear. Each row is searched alone, so text broken across two rows is not found.
int CallerEnd::rowOf(std::string_view utf8) const {
  for (int row = 1; row <= kRows; ++row) {
    if (screen_->screenText(row).find(utf8) != std::string::npos) return row;
  }
  return 0;
}

void prepareRemoteBoard(wall_test::WallBoard& board) {
  board.writeDrop("Bobby", true);
  // writeDrop has to come first, as its file is read back and patched in place.
  std::string drop = board.dir.read("PCEDOOR.DA0");
  drop[421] = 0;  // a remote call
  drop[344] = 1;  // on COM1
  board.dir.write("PCEDOOR.DA0", drop);
  // A board configuration without a port override (base and IRQ zero).
  board.dir.write("EXPRESS.CF0", std::string(10521, '\0'));
  board.writeControl("Bracketl=[\r\nBracketr=]\r\n");
  board.writeWall({{"Other ", "first liner", 3}});
  board.writeTallies({{"Other", 3}});
}

// Takes over lineFd, which the door gets as descriptor 3, and closes the test's copy whether the
// spawn succeeds or throws. Those in options.descriptors stay the test's to close.
Door::Door(const wall_test::WallBoard& board, DoorOptions options) {
  test_support::SpawnOptions spawn;
  spawn.args = options.args;
  spawn.env = options.env;
  spawn.env.push_back("PCEXPRESS");
  spawn.cwd = board.dir.path();
  spawn.controllingTerminal = options.controllingTerminal;
  spawn.descriptors = options.descriptors;
  // A test that gives the door a stderr of its own gets an empty errorOutput.
  const bool stderrGiven = std::ranges::any_of(
      options.descriptors, [](const std::pair<int, int>& d) { return d.first == 2; });
  const int err =
      ::open((scratch_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (err < 0) throw std::runtime_error("cannot create the stderr file");
  if (!stderrGiven) spawn.descriptors.push_back({2, err});
  if (options.lineFd) spawn.descriptors.push_back({3, *options.lineFd});
  const auto program =
      options.program.empty() ? test_support::builtProgram("src/app/korvali") : options.program;
  try {
    child_ = std::make_unique<test_support::ChildProcess>(program, spawn);
  } catch (...) {
    ::close(err);
    // A throwing constructor runs no destructor, so both descriptors are released by hand before
    // the error goes on.
    if (options.lineFd) ::close(*options.lineFd);
    throw;
  }
  ::close(err);
  // Only the door holds its end now, so its going closes the line.
  if (options.lineFd) ::close(*options.lineFd);
}

bool Door::endedWithin(Milliseconds timeout) {
  // The qualified name is needed: a plain endedWithin would find this member, which hides the free
  // function.
  return remote_test::endedWithin(*child_, timeout);
}

// Looks at least once, even with a timeout of 0. WNOWAIT leaves the exit status uncollected, so a
// later wait can still get it.
bool endedWithin(test_support::ChildProcess& child, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (child.status()) return true;
    // Zeroed because waitid also returns 0 when WNOHANG finds no ended child; si_pid then tells
    // the two apart.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid != 0) {
      return true;
    }
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    child.waitForExit(std::min(left, Milliseconds(50)));
  }
}

std::string Door::errorOutput() const {
  return scratch_.read("stderr");
}

// Returns -1 if the process or the field is missing. Matching at the start of the line keeps the
// nonvoluntary count out.
long voluntarySwitches(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  constexpr std::string_view kField = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(kField)) return std::stol(line.substr(kField.size()));
  }
  return -1;
}

std::chrono::nanoseconds cpuTime(int pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  // The scheduler's own count is in nanoseconds; the stat fields only in
  // clock ticks.
  std::ifstream schedstat(proc + "/schedstat");
  long long ns = 0;
  if (schedstat >> ns) return std::chrono::nanoseconds(ns);
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may itself hold spaces or ')', so fields are counted from the last
  // ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::chrono::nanoseconds(0);
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::stoll(field);
    if (n == 15) stime = std::stoll(field);
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  // With 100 ticks a second, utime 150 and stime 50 give 2 seconds. Multiplying before dividing
  // keeps fractions of a second.
  return std::chrono::nanoseconds((utime + stime) * 1'000'000'000LL / ticks);
}

std::vector<int> runningMembersOfGroup(int pgid) {
  std::vector<int> members;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return members;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string line;
    // A process can go away between the directory read and this one; it is skipped.
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    int ppid = 0, group = 0;
    fields >> state >> ppid >> group;
    // Zombies and dead entries keep their group until they are reaped but no longer run, so they
    // do not count.
    if (group == pgid && state != 'Z' && state != 'X') members.push_back(std::stoi(name));
  }
  ::closedir(proc);
  return members;
}

// Binding to port 0 lets the kernel choose. The port is free again on return, so another process
// may take it first; callListeningDoor therefore tries with several.
int freeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

int connectWithRetry(int port, Door& door, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  // Connections are refused until the door listens, so each try uses a new socket; a door that has
  // ended stops the wait early.
  while (Clock::now() < deadline && !door.endedWithin(Milliseconds(0))) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(Milliseconds(20));
  }
  return -1;
}

ListeningCall callListeningDoor(const wall_test::WallBoard& board, const std::string& listenOptions,
                                test_support::Environment env) {
  ListeningCall call;
  // A slot for the line setting, which each attempt overwrites through env.back() with its new
  // port.
  env.push_back("");
  for (int attempt = 0; attempt < 3 && call.fd < 0; ++attempt) {
    const int port = freeTcpPort();
    env.back() = "DOOR_COM1=listen:127.0.0.1:" + std::to_string(port) + listenOptions;
    call.door = std::make_unique<Door>(board, DoorOptions{.env = env});
    call.fd = connectWithRetry(port, *call.door, Milliseconds(10000));
  }
  return call;
}

// The test owns both returned descriptors. Raw mode turns off echo and newline translation, so
// bytes cross unchanged; other modes keep the terminal's default settings.
std::pair<int, int> openPty(PtyMode mode) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    if (master >= 0) ::close(master);
    throw std::runtime_error("cannot open a pty");
  }
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    ::close(master);
    throw std::runtime_error("cannot open the pty's other end");
  }
  if (mode == PtyMode::kRaw) {
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  ::ioctl(master, TIOCSWINSZ, &size);
  return {master, slave};
}

}  // namespace remote_test
