#pragma once
// DOS names to host paths. A drive letter stands for the host directory of
// the setting DOOR_DRIVE_<letter> (or the long option --drive-<letter>);
// a name without a drive is a host path. Each component is looked up
// without regard to case; an exact-case entry wins, and among several
// entries that differ only in case the lowest in byte order is taken.

#include <string>
#include <string_view>

#include "platform/dos/errors.h"

namespace platform::dos {

// Every component must exist: kPathNotFound for a missing or non-directory
// component on the way, kFileNotFound for a missing last one.
Result<std::string> resolveExisting(std::string_view dosName);

// The directories must exist; the last component is an existing entry's
// name when one matches, else the name as given.
Result<std::string> resolveForCreate(std::string_view dosName);

// A search pattern split into the host directory (which must exist) and
// the last component, which may hold wildcards and is not looked up.
struct SearchPath {
  std::string directory;
  std::string pattern;
};
Result<SearchPath> resolveSearch(std::string_view dosPattern);

// Forgets drive mappings so that they are read again.
void resetDriveMappings();

}  // namespace platform::dos
