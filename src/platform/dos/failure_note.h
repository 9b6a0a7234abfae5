#pragma once
// Why the last file service failed, kept for the run-time error's report:
// a DOS error number alone names neither the file nor the cause. Every
// failing file service notes itself, so the note is always the newest
// failure's.

#include <string>
#include <string_view>

#include "platform/dos/errors.h"

namespace platform::dos {

struct FailureNote {
  ErrorCode error = kOk;
  std::string file;    // the name as the program gave it (a DOS name)
  std::string reason;  // what the host said, or what is missing
};

void noteFailure(ErrorCode error, std::string_view file, std::string_view reason);
const FailureNote& lastFailure();
void clearFailure();

// "FILE: REASON" when the newest failure ended with error, else empty.
std::string describeFailure(ErrorCode error);

}  // namespace platform::dos
