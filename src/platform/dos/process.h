#pragma once
// DOS process services: arguments, environment, time of day, exit code and
// the exit chain, and the run-time error of a failed file operation.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/environment.h"
#include "platform/dos/errors.h"

namespace platform::dos {

// Program arguments without the program name, as the host passed them.
void setArguments(int argc, const char* const* argv);
const std::vector<std::string>& arguments();

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;  // 2Ch
};
struct Date {
  int year = 1980, month = 1, day = 1, dayOfWeek = 0;  // 2Ah
};
TimeOfDay timeOfDay();
Date date();

// The exit chain. Handlers run in reverse order of installation on every
// end of the program (normal end, exit with a code, run-time error, and a
// terminating signal, which the host poll turns into exitProgram); each
// runs once, and an exception out of one does not stop the others. Then
// the process exits with the exit code, without running destructors of
// statics or atexit functions.
using ExitHandler = std::function<void()>;
void installExitHandler(ExitHandler handler);

// Ends the program with the code (Pascal's Halt): runs the chain, then
// exits. A handler may call exitProgram again: the chain goes on with the
// remaining handlers and the new code.
[[noreturn]] void exitProgram(std::uint8_t code);

// Ends the program for a failed file operation: runs the chain, reports
// "Runtime error N" and a line end on the local console and on stderr,
// then, when the newest failed file service ended with N, a line with its
// file and the host's reason (failure_note.h), and exits with N (low 8
// bits) as the exit code.
[[noreturn]] void runtimeError(ErrorCode code);
// The same with a line after the report that says what failed.
[[noreturn]] void runtimeError(ErrorCode code, std::string_view detail);

// The I/O check applied after every file operation: a non-zero code ends
// the program through runtimeError.
inline void ioCheck(ErrorCode code) {
  if (code != kOk) runtimeError(code);
}

std::uint8_t exitCode();

// Tests: instead of ending the process, exitProgram runs the chain and then
// throws ProgramExit. resetProcess forgets installed handlers, the exit
// code, the arguments and the environment's entries; it leaves the throwing setting alone.
struct ProgramExit {
  std::uint8_t code;
};
void setExitThrows(bool throws);
void resetProcess();

}  // namespace platform::dos
