/*
 * Answers the door's questions about its caller's line by forwarding each to the host layer,
 * through one stateless object that installHostCallerLine registers with door::io.
 */
#include "app/host_caller_line.h"

#include "door/io/caller_line.h"
#include "platform/host/binary_transfer.h"
#include "platform/host/line_setup.h"

namespace app {
namespace {

class HostCallerLine final : public door::io::CallerLine {
 public:
  bool present(int portIndex) override { return platform::host::serialLineOpen(portIndex); }
  std::optional<std::string> awaitedCaller(int portIndex) override {
    return platform::host::awaitedCaller(portIndex);
  }
  std::optional<std::int64_t> lastProgressMs(int portIndex) override {
    return platform::host::lineLastProgressMs(portIndex);
  }
  void setSendBound(int portIndex, std::int64_t ms) override {
    platform::host::setLineSendBound(portIndex, ms);
  }
  std::optional<door::io::CallersTerminal> probeTerminal(int portIndex) override {
    const auto found = platform::host::probeCaller(portIndex);
    // A probe without a result stays nullopt, so the door can tell it from a terminal with empty
    // fields.
    if (!found) return std::nullopt;
    return door::io::CallersTerminal{
        .columns = found->columns, .rows = found->rows, .description = found->description};
  }
  void setBinaryTransfer(bool on) override { platform::host::setBinaryTransfer(on); }
};

// Has static storage because door::io receives only its address, which must stay valid for the
// rest of the program.
HostCallerLine hostCallerLine;

}  // namespace

void installHostCallerLine() {
  door::io::installCallerLine(&hostCallerLine);
}

}  // namespace app
