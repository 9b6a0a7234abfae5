#pragma once
// A forked child that runs one function and reports its result as the exit
// status, with a pipe each way for lock-step tests.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace platform::dos::testing {

class ChildProcess {
 public:
  // body gets the descriptors to read from and write to the parent.
  explicit ChildProcess(const std::function<int(int fromParent, int toParent)>& body) {
    int down[2];
    int up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      ::_exit(body(down[0], up[1]));
    }
    ::close(down[0]);
    ::close(up[1]);
    toChild_ = down[1];
    fromChild_ = up[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && status_ < 0) wait();
    closeToChild();
    if (fromChild_ >= 0) ::close(fromChild_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // One byte each way; 0 when the other end is gone.
  char receive() {
    char byte = 0;
    return ::read(fromChild_, &byte, 1) == 1 ? byte : '\0';
  }
  void send(char byte) { (void)!::write(toChild_, &byte, 1); }
  // Whether a byte (or the end) from the child arrives within timeoutMs.
  bool sentWithin(int timeoutMs) const {
    struct pollfd ready {
      .fd = fromChild_, .events = POLLIN, .revents = 0
    };
    return ::poll(&ready, 1, timeoutMs) == 1;
  }
  void closeToChild() {
    if (toChild_ >= 0) ::close(toChild_);
    toChild_ = -1;
  }

  // The child's exit status, or -1 when it did not exit normally.
  int wait() {
    closeToChild();
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

  static char receiveFrom(int fd) {
    char byte = 0;
    return ::read(fd, &byte, 1) == 1 ? byte : '\0';
  }
  static void sendTo(int fd, char byte) { (void)!::write(fd, &byte, 1); }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  int status_ = -1;
};

}  // namespace platform::dos::testing
