#pragma once
// Running programs from tests: a child process in its own process group
// with chosen descriptors, and runProgram, which feeds stdin and collects
// stdout and stderr. A child never outlives its owner: after a timeout, or
// when the owner goes, the whole group is killed and the child reaped.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using Milliseconds = std::chrono::milliseconds;

// How a child ended.
struct ExitStatus {
  int code = -1;          // exit code, or -1 when killed by a signal
  int signal = 0;         // the signal that ended it, or 0
  bool timedOut = false;  // killed by us because it ran past its time
  bool exited() const { return signal == 0 && code >= 0; }
};

// Environment changes on top of the test's own environment: "NAME=VALUE"
// sets NAME, a bare "NAME" removes it.
using Environment = std::vector<std::string>;

struct SpawnOptions {
  std::vector<std::string> args;  // without the program itself (argv[0] is the path)
  Environment env;
  std::filesystem::path cwd;  // empty: the test's own
  // Descriptors of the child: child number -> our descriptor. Every other
  // descriptor is closed; 0, 1 and 2 left out here are /dev/null.
  std::vector<std::pair<int, int>> descriptors;
  // Makes the child's descriptor 0 its controlling terminal (it must be a
  // tty).
  bool controllingTerminal = false;
};

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started (the
  // child reports a failed exec back before this returns).
  ChildProcess(const std::filesystem::path& program, const SpawnOptions& options);
  ~ChildProcess();  // kills the group and reaps when still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  // Whether the child has ended; when it has, its group is killed and it
  // is reaped, and status() holds the result.
  bool poll();
  // Waits up to timeout; then kills the group (timedOut set).
  ExitStatus wait(Milliseconds timeout);
  // Kills the group and reaps the child now.
  void kill();
  void killForTimeout();  // the same, with timedOut set
  const std::optional<ExitStatus>& status() const { return status_; }

  // Readable once the child has ended (-1 where the kernel cannot tell);
  // for callers that wait on other descriptors at the same time.
  int exitDescriptor() const { return pidfd_; }
  // Blocks until the child may have ended, at most atMost.
  void waitForExit(Milliseconds atMost) const;

 private:
  void reap(bool timedOut);

  int pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
};

struct ProgramResult {
  ExitStatus status;
  std::string out;  // stdout bytes
  std::string err;  // stderr bytes
};

enum class StdinEnd { kCloseAfterBytes, kKeepOpen };

// Runs program with args, env changes and working directory (empty: the
// test's own); writes stdinBytes to its stdin pipe, then closes it unless
// asked to keep it open until the program ends. Kills the program after
// timeout.
ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const Environment& env = {}, const std::filesystem::path& cwd = {},
                         std::string_view stdinBytes = {},
                         Milliseconds timeout = Milliseconds(10000),
                         StdinEnd stdinEnd = StdinEnd::kCloseAfterBytes);

}  // namespace test_support
