#include "door/files/file_services.h"

#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "platform/dos/record_file.h"

namespace door::files {

namespace {
constexpr std::size_t kMaxNameLength = 79;
constexpr std::uint8_t kFindMask = platform::dos::kAttrReadOnly | platform::dos::kAttrHidden |
                                   platform::dos::kAttrSystem | platform::dos::kAttrVolume |
                                   platform::dos::kAttrArchive;
static_assert(kFindMask == 0x2F);
}  // namespace

bool fileExists(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  name = name.substr(0, kMaxNameLength);
  if (name.empty()) return false;
  // A plain name that stands for a file needs no look through its
  // directory: one look at the entry tells.
  if (name.find_first_of("*?") == std::string_view::npos) {
    const auto attributes = platform::dos::fileAttributes(name);
    if (attributes.ok() && (attributes.value & ~kFindMask) == 0) return true;
  }
  platform::dos::FindData found;
  return platform::dos::findFirst(name, kFindMask, found) == platform::dos::kOk;
}

void setShareMode(OthersRead read, OthersWrite write) {
  platform::dos::setDefaultOpenMode(shareModeByte(read, write));
}

}  // namespace door::files
