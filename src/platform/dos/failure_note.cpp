/*
 * Keeps one process-wide note, overwritten by each noteFailure, and words it as a report line on
 * request.
 */
#include "platform/dos/failure_note.h"

namespace platform::dos {
namespace {

FailureNote& note() {
  static FailureNote newest;
  return newest;
}

}  // namespace

void noteFailure(ErrorCode error, std::string_view file, std::string_view reason) {
  FailureNote& n = note();
  n.error = error;
  n.file.assign(file);
  n.reason.assign(reason);
}

const FailureNote& lastFailure() {
  return note();
}

void clearFailure() {
  note() = FailureNote{};
}

std::string describeFailure(ErrorCode error) {
  const FailureNote& n = note();
  // An unrelated note would blame the wrong file: with 5 noted, asking for 2 gives an empty
  // string.
  if (error == kOk || n.error != error) return {};
  std::string line = n.file.empty() ? std::string("(no name)") : n.file;
  if (!n.reason.empty()) line += ": " + n.reason;
  return line;
}

}  // namespace platform::dos
