/*
 * Cuts the variable's value to the prefix the door would use, resolves that to a host path and
 * asks the host whether a directory is there.
 */
#include "app/board_directory.h"

#include <sys/stat.h>

#include "door/core/command_line.h"
#include "platform/dos/path_resolver.h"
#include "platform/dos/process.h"

namespace app {

std::optional<std::string> boardDirectoryProblem() {
  const std::optional<std::string> value = platform::dos::environment("PCEXPRESS");
  if (!value || value->empty()) return std::nullopt;
  // The door's own reading of it: at most 79 characters, ending in "\".
  const door::core::Directory dir = door::core::directoryPrefix(*value, false);
  const platform::dos::Result<std::string> path = platform::dos::resolveExisting(dir.view());
  struct stat info {};
  // stat follows symbolic links, so a link to a directory passes while a plain file is reported.
  if (path.ok() && ::stat(path.value.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  std::string problem = "PCEXPRESS=" + *value + ": no such directory";
  // The cut prefix was tested but the message shows the full value, which may well exist.
  if (value->size() > door::core::Directory::kCapacity)
    problem += " (the door reads its first 79 characters)";
  return problem;
}

}  // namespace app
