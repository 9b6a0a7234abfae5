#include "platform/dos/host_attributes.h"

#include <unistd.h>

#include <cerrno>

#include "platform/dos/files.h"

namespace platform::dos {

std::optional<std::uint8_t> hostAttributes(const std::string& path, std::string_view name,
                                           const struct stat& info) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= kAttrDirectory;
  } else if (S_ISREG(info.st_mode)) {
    attributes |= kAttrArchive;
  } else {
    return std::nullopt;
  }
  if (!name.empty() && name.front() == '.') attributes |= kAttrHidden;
  if (::access(path.c_str(), W_OK) != 0) {
    // Another process may have removed or renamed the entry since it was
    // looked at: it is gone, not read-only.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    attributes |= kAttrReadOnly;
  }
  return attributes;
}

}  // namespace platform::dos
