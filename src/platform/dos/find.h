#pragma once
// DOS find first / find next (4Eh / 4Fh) with wildcards and an attribute
// mask. Ordinary files always match; hidden, system and directory entries
// only when their bit is in the mask; a host name starting with "." counts
// as hidden, a file the program may not write as read-only, every file as
// archive. Volume labels, devices, pipes and the "." and ".." entries are
// never found. Matches come in byte order of their names.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/errors.h"

namespace platform::dos {

struct FindState;  // the search in progress (the DTA's reserved part)

struct FindData {
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;  // packed, as fileDateTime
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  std::string name;  // the host name as found
  std::shared_ptr<FindState> state;
};

// pattern: a DOS name whose last component may hold "*" and "?".
// Returns kOk, kNoMoreFiles when nothing matches (also at the end for
// findNext), or kPathNotFound when the directory does not exist.
ErrorCode findFirst(std::string_view pattern, std::uint8_t attributeMask, FindData& found);
ErrorCode findNext(FindData& found);

// DOS wildcard match of a name against a pattern, without regard to case.
// "*" takes any run of characters; "?" one character other than ".", or
// none at the end of a name's field ("A?.TXT" matches "A.TXT"); "*.*"
// matches every name and "*." the names without an extension.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace platform::dos
