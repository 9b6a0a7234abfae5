/*
 * Splits a name into drive, root flag and components in one pass from the left, working on the
 * text alone without asking the file system.
 */
#include "platform/dos/dos_path.h"

#include "platform/dos/name_case.h"

namespace platform::dos {
namespace {

constexpr bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

constexpr bool isDriveLetter(char c) {
  return foldCase(c) >= 'A' && foldCase(c) <= 'Z';
}

}  // namespace

Result<DosPath> parseDosPath(std::string_view name) {
  Result<DosPath> result;
  if (name.empty()) {
    result.error = kFileNotFound;
    return result;
  }
  // A NUL would end the name early at the host's system calls.
  if (name.find('\0') != std::string_view::npos) {
    result.error = kPathNotFound;
    return result;
  }
  DosPath& path = result.value;
  if (name.size() >= 2 && name[1] == ':' && isDriveLetter(name[0])) {
    path.drive = foldCase(name[0]);
    name.remove_prefix(2);
  }
  path.absolute = !name.empty() && isSeparator(name.front());
  // Tested after the drive is cut off: "C:\" is both absolute and trailing, with no components.
  path.trailingSeparator = !name.empty() && isSeparator(name.back());
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // "C:\A\..\B" leaves just B, while "../B" without a drive keeps its "..".
    if (part == ".." && path.drive != 0) {
      // Applies without a leading separator too: "C:.." is refused, although the drive's current
      // directory might be deeper.
      if (path.components.empty()) {
        result.error = kPathNotFound;
        return result;
      }
      path.components.pop_back();
      continue;
    }
    path.components.emplace_back(part);
  }
  return result;
}

}  // namespace platform::dos
