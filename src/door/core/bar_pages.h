#pragma once
// The text of the status bar's nine pages, with their "^" colour switches,
// built from the caller's drop file.

#include <cstdint>
#include <string>

#include "door/session/door_session.h"

namespace door::core {

struct BarLines {
  std::string line1;
  std::string line2;
};

inline constexpr int kBarPages = 9;

// Page 1..9; any other page gives two empty lines.
BarLines barPageLines(const session::DoorSession& session, int page);

// Nine characters for conferences 1..9: 0xFE when its bit is set, 0xFA when
// clear.
std::string conferenceMarks(std::uint16_t flags);

// Whole megabytes (10^6 bytes), rounded toward zero.
std::int32_t wholeMegabytes(std::int32_t bytes);

}  // namespace door::core
