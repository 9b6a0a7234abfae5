#pragma once
// Host paths as text, for the layers on both sides of the host.

#include <string>

namespace base {

// The directory part of a host path: "." for a bare name, "/" for "/name".
inline std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace base
