#pragma once
// Whole-program runs of the door with a remote caller whose line the test
// holds itself: a TCP connection, a pty or a socket, read only when the
// test pumps it (so a caller can stop reading), plus what the door's
// process costs in CPU and whether anything of it is left running.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/wall_board.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/terminal_screen.h"

namespace remote_test {

using test_support::Milliseconds;

enum class TelnetClient { kOff, kOn };

// The caller's end of a line: what arrives goes to received() and, with
// telnet commands taken out when the caller speaks telnet, to the caller's
// terminal screen (80 x 25, CP437). Answers the terminal's replies to
// queries. The same serves as the far end of the sysop's terminal.
class CallerEnd {
 public:
  // Takes the descriptor. A sysop's terminal is a utf8 one.
  explicit CallerEnd(int fd, TelnetClient telnet = TelnetClient::kOff,
                     test_support::Charset charset = test_support::Charset::kCp437);
  ~CallerEnd();
  CallerEnd(const CallerEnd&) = delete;
  CallerEnd& operator=(const CallerEnd&) = delete;

  bool open() const { return fd_ >= 0; }
  // Reads for this long, or until the line closes.
  void pump(Milliseconds duration);
  // Pumps until done() holds, the line closes or the time is up.
  template <typename Done>
  bool pumpUntil(Done done, Milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (!open()) return false;
      const auto left =
          std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pumpOnce(left);
    }
    return true;
  }
  bool waitForText(std::string_view utf8, Milliseconds timeout);
  // Until the line closes (the door has let it go).
  bool waitForClose(Milliseconds timeout);
  // Sends as the caller typed; false when the line would not take it.
  bool send(std::string_view bytes);
  void hangUp();
  // What the terminal sends in place of each batch of its answers to
  // queries (another terminal's answers, half of them, junk).
  void rewriteAnswers(std::function<std::string(const std::string&)> rewrite) {
    rewrite_ = std::move(rewrite);
  }

  const test_support::TerminalScreen& screen() const { return *screen_; }
  // The first row (1..25) showing the text, or 0.
  int rowOf(std::string_view utf8) const;
  // Raw bytes as they came off the line.
  const std::string& received() const { return received_; }
  // The bytes after telnet decoding (the same as received() without it).
  const std::string& data() const { return data_; }

 private:
  void pumpOnce(Milliseconds wait);
  void take(std::string_view bytes);

  int fd_;
  TelnetClient telnet_;
  int telnetState_ = 0;
  std::unique_ptr<test_support::TerminalScreen> screen_;
  std::string received_;
  std::string data_;
  std::string outgoing_;
  std::function<std::string(const std::string&)> rewrite_;
};

// A remote call on the board: the drop file says remote on COM1, the board
// configuration leaves the port as it is, and there is a wall of one liner
// by "Other" (3 liners) for the caller "Bobby".
void prepareRemoteBoard(wall_test::WallBoard& board);

// The door started in the board directory. lineFd, when given, becomes
// the door's descriptor 3 (our copy is closed). stdin and stdout are
// /dev/null unless given; stderr goes to a file.
struct DoorOptions {
  test_support::Environment env;
  std::optional<int> lineFd;
  std::vector<std::pair<int, int>> descriptors;  // more child -> ours, kept open by the caller
  std::vector<std::string> args;
  bool controllingTerminal = false;
  std::filesystem::path program;  // empty: the korvali program
};

class Door {
 public:
  Door(const wall_test::WallBoard& board, DoorOptions options);

  test_support::ChildProcess& process() { return *child_; }
  int pid() const { return child_->pid(); }
  bool endedWithin(Milliseconds timeout);
  // Waits for the end (killing it after the timeout) and reaps it.
  test_support::ExitStatus wait(Milliseconds timeout) { return child_->wait(timeout); }
  std::string errorOutput() const;

 private:
  test_support::TempDir scratch_;
  std::unique_ptr<test_support::ChildProcess> child_;
};

// True once the child has ended, within the timeout; it is not reaped,
// so its process group can still be looked at.
bool endedWithin(test_support::ChildProcess& child, Milliseconds timeout);

// CPU time (user and system) the process has used so far.
std::chrono::nanoseconds cpuTime(int pid);

// How often the process has gone to sleep of its own accord so far (the
// voluntary context switches of its main thread): each is one wake-up.
long voluntarySwitches(int pid);

// Processes of the group that are still running (not zombies).
std::vector<int> runningMembersOfGroup(int pgid);

// A port on 127.0.0.1 that was free a moment ago.
int freeTcpPort();

// A TCP connection to 127.0.0.1:port, retried while nobody listens there
// yet; -1 when none came within the timeout or the door ended meanwhile.
int connectWithRetry(int port, Door& door, Milliseconds timeout);

// The door listening on a free port of 127.0.0.1 (listenOptions follow the
// port in DOOR_COM1, env adds to the door's environment) and a connection
// to it. A port taken by someone else between the look and the door's bind
// gives another try; fd is -1 when none came, door is the last one tried.
struct ListeningCall {
  std::unique_ptr<Door> door;
  int fd = -1;
};
ListeningCall callListeningDoor(const wall_test::WallBoard& board, const std::string& listenOptions,
                                test_support::Environment env = {});

// A pty pair of 80 x 25, {our end, the door's end}: raw for a caller's
// line, as a terminal starts for a sysop's.
enum class PtyMode { kRaw, kTerminal };
std::pair<int, int> openPty(PtyMode mode = PtyMode::kRaw);

}  // namespace remote_test
