#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console/text_console.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/process.h"

namespace platform::dos {
namespace {

struct ExitChain {
  std::vector<ExitHandler> handlers;  // run from the back
  std::uint8_t code = 0;
  // A run-time error is reported once the chain has run, so that the
  // report lands on the screen the handlers restored. Ending with
  // exitProgram from a handler drops the reports; a run-time error in a
  // handler (the drop file's write-back failing after a data file's
  // save did) is reported after the first, and its code is the exit code.
  struct Report {
    ErrorCode error = kOk;
    std::string detail;  // a line that says which file failed and why
  };
  std::vector<Report> pending;
  bool throws = false;
};

ExitChain& exitChain() {
  static ExitChain chain;
  return chain;
}

void reportRuntimeError(ErrorCode error, const std::string& detail) {
  std::string line = "Runtime error ";
  line += std::to_string(error);
  console::putString(line + "\r\n");
  std::fputs((line + "\n").c_str(), stderr);
  if (detail.empty()) return;
  console::putString(detail + "\r\n");
  std::fputs((detail + "\n").c_str(), stderr);
}

[[noreturn]] void runChainAndEnd() {
  ExitChain& chain = exitChain();
  // Each handler leaves the chain before it runs: one that ends the program
  // again goes on from the next handler, and none runs twice.
  while (!chain.handlers.empty()) {
    ExitHandler handler = std::move(chain.handlers.back());
    chain.handlers.pop_back();
    try {
      handler();
    } catch (const ProgramExit&) {
      throw;
    } catch (...) {
      // The remaining handlers still have to run.
    }
  }
  for (const ExitChain::Report& report : chain.pending) {
    reportRuntimeError(report.error, report.detail);
  }
  chain.pending.clear();
  if (chain.throws) throw ProgramExit{chain.code};
  std::fflush(nullptr);
  // The handlers did the program's cleanup; destructors of statics and
  // atexit functions must not run on top of them (and from inside a
  // handler they would run while the program is half torn down).
  ::_exit(chain.code);
}

}  // namespace

void installExitHandler(ExitHandler handler) {
  if (handler) exitChain().handlers.push_back(std::move(handler));
}

void exitProgram(std::uint8_t code) {
  ExitChain& chain = exitChain();
  chain.code = code;
  chain.pending.clear();
  runChainAndEnd();
}

void runtimeError(ErrorCode code) {
  ExitChain& chain = exitChain();
  chain.code = static_cast<std::uint8_t>(code & 0xFF);
  // Taken now: the handlers do file work of their own.
  chain.pending.push_back({code, describeFailure(code)});
  runChainAndEnd();
}

void runtimeError(ErrorCode code, std::string_view detail) {
  ExitChain& chain = exitChain();
  chain.code = static_cast<std::uint8_t>(code & 0xFF);
  chain.pending.push_back({code, std::string(detail)});
  runChainAndEnd();
}

std::uint8_t exitCode() {
  return exitChain().code;
}

void setExitThrows(bool throws) {
  exitChain().throws = throws;
}

void resetProcess() {
  ExitChain& chain = exitChain();
  chain.handlers.clear();
  chain.code = 0;
  chain.pending.clear();
  clearFailure();
  setArguments(0, nullptr);
  resetEnvironment();
}

}  // namespace platform::dos
