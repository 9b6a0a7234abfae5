#pragma once
// A DOS file name taken apart: drive letter, whether it starts at the
// root, and its components. "\" and "/" both separate; empty and "."
// components drop out. On a drive, ".." steps back one component and may
// not climb above the drive's root; in a host path it stays for the host
// to follow.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/errors.h"

namespace platform::dos {

struct DosPath {
  char drive = 0;         // 'A'..'Z'; 0 for a host path
  bool absolute = false;  // began with a separator after the drive
  std::vector<std::string> components;
  bool trailingSeparator = false;  // ended in a separator: names a directory
};

// kFileNotFound for an empty name, kPathNotFound for a name holding a NUL
// byte or climbing above a drive's root.
Result<DosPath> parseDosPath(std::string_view name);

}  // namespace platform::dos
