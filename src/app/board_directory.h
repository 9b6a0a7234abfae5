#pragma once
// The board's directory (PCEXPRESS) checked before the door starts: one
// that does not exist is a board set up wrongly, not a local call.

#include <optional>
#include <string>

namespace app {

// What is wrong with PCEXPRESS, or nothing when it is unset, empty or a
// directory.
std::optional<std::string> boardDirectoryProblem();

}  // namespace app
