#pragma once
// DOS find first / find next (4Eh / 4Fh) with wildcards and an attribute
// mask. Ordinary files always match; hidden, system and directory entries
// only when their bit is in the mask; a host name starting with "." counts
// as hidden. Volume labels never exist on the host.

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
// Returns kOk, kFileNotFound / kNoMoreFiles, or kPathNotFound.
ErrorCode findFirst(std::string_view pattern, std::uint8_t attributeMask, FindData& found);
ErrorCode findNext(FindData& found);

// DOS wildcard match of a name against a pattern, without regard to case
// ("*" and "?" as in 8.3 names: "*.*" matches every name).
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace platform::dos
