#include "platform/dos/path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <optional>

#include "platform/dos/dos_path.h"
#include "platform/dos/environment.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/files.h"
#include "platform/dos/name_case.h"

namespace platform::dos {
namespace {

// The read flags are kept apart from the roots so that a letter without a mapping is remembered
// too and its setting is not asked for again.
struct DriveMappings {
  std::array<bool, 26> read{};
  std::array<std::optional<std::string>, 26> root;
};

std::string driveVariable(char drive) {
  std::string name = "DOOR_DRIVE_";
  name += drive;
  return name;
}

DriveMappings& driveMappings() {
  static DriveMappings mappings;
  return mappings;
}

std::optional<std::string> driveRoot(char drive) {
  DriveMappings& mappings = driveMappings();
  const auto index = static_cast<std::size_t>(drive - 'A');
  if (!mappings.read[index]) {
    mappings.read[index] = true;
    if (std::optional<std::string> root = environment(driveVariable(drive));
        root && !root->empty()) {
      mappings.root[index] = std::move(*root);
    }
  }
  return mappings.root[index];
}

std::string join(const std::string& directory, std::string_view name) {
  // Adding a slash to an empty directory would turn a relative name into one under the host root.
  if (directory.empty()) return std::string(name);
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of directory that name stands for, or nothing.
std::optional<std::string> findEntry(const std::string& directory, const std::string& name) {
  // Passed through for the host to interpret when the joined path is used.
  if (name == "..") return name;
  struct stat info {};
  // An exact name wins without a scan. lstat also finds a link whose target is missing.
  if (::lstat(join(directory, name).c_str(), &info) == 0) return name;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (!equalsIgnoringCase(candidate, name)) continue;
    // For "readme" with both "Readme" and "README" present, "README" is taken, whatever order the
    // directory lists them in.
    if (!best || candidate < *best) best = std::string(candidate);
  }
  ::closedir(dir);
  return best;
}

enum class LastPart { kMustExist, kMayBeNew, kNotLookedUp };

struct Walk {
  std::string directory;  // host path of the directory holding the last part
  std::string last;       // the last part, looked up or as given
  bool hasLast = false;
  std::string why;  // when the walk failed: what is missing
};


Result<Walk> walk(const DosPath& path, LastPart lastPart) {
  Result<Walk> result;
  Walk& walked = result.value;
  if (path.drive != 0) {
    std::optional<std::string> root = driveRoot(path.drive);
    if (!root) {
      result.error = kPathNotFound;
      std::string option = "--drive-";
      option += static_cast<char>(path.drive - 'A' + 'a');
      walked.why = std::string("drive ") + path.drive + ": stands for no directory: set " +
                   driveVariable(path.drive) + " (or " + option + "=)";
      return result;
    }
    walked.directory = *root;
  } else if (path.absolute) {
    walked.directory.assign(1, '/');
  }
  const std::size_t count = path.components.size();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    std::optional<std::string> entry = findEntry(walked.directory, path.components[i]);
    if (!entry || !isDirectory(join(walked.directory, *entry))) {
      result.error = kPathNotFound;
      walked.why = "no directory " + join(walked.directory, path.components[i]);
      return result;
    }
    walked.directory = join(walked.directory, *entry);
  }
  if (count == 0) return result;
  walked.hasLast = true;
  const std::string& last = path.components.back();
  if (lastPart == LastPart::kNotLookedUp) {
    walked.last = last;
    return result;
  }
  if (std::optional<std::string> entry = findEntry(walked.directory, last)) {
    walked.last = *entry;
  } else if (lastPart == LastPart::kMayBeNew) {
    walked.last = last;
  } else {
    result.error = kFileNotFound;
    walked.why = "no such file in " + (walked.directory.empty() ? "." : walked.directory);
  }
  return result;
}

Result<std::string> resolve(std::string_view dosName, LastPart lastPart) {
  Result<std::string> result;
  Result<DosPath> parsed = parseDosPath(dosName);
  if (!parsed.ok()) {
    result.error = parsed.error;
    noteFailure(parsed.error, dosName, "not a valid DOS name");
    return result;
  }
  Result<Walk> walked = walk(parsed.value, lastPart);
  if (!walked.ok()) {
    result.error = walked.error;
    noteFailure(walked.error, dosName, walked.value.why);
    return result;
  }
  std::string hostPath = walked.value.hasLast ? join(walked.value.directory, walked.value.last)
                                              : walked.value.directory;
  if (hostPath.empty()) hostPath.assign(1, '.');
  // Kept so that the host refuses a file named as a directory.
  if (parsed.value.trailingSeparator && hostPath.back() != '/') hostPath += '/';
  result.value = std::move(hostPath);
  return result;
}

}  // namespace

Result<std::string> resolveExisting(std::string_view dosName) {
  return resolve(dosName, LastPart::kMustExist);
}

Result<std::string> resolveForCreate(std::string_view dosName) {
  return resolve(dosName, LastPart::kMayBeNew);
}

Result<SearchPath> resolveSearch(std::string_view dosPattern) {
  Result<SearchPath> result;
  Result<DosPath> parsed = parseDosPath(dosPattern);
  if (!parsed.ok()) {
    result.error = parsed.error;
    noteFailure(parsed.error, dosPattern, "not a valid DOS name");
    return result;
  }
  DosPath& path = parsed.value;
  if (path.trailingSeparator) path.components.emplace_back();  // an empty pattern
  Result<Walk> walked = walk(path, LastPart::kNotLookedUp);
  if (!walked.ok()) {
    result.error = walked.error;
    noteFailure(walked.error, dosPattern, walked.value.why);
    return result;
  }
  if (!isDirectory(walked.value.directory)) {
    result.error = kPathNotFound;
    noteFailure(kPathNotFound, dosPattern, "no directory " + walked.value.directory);
    return result;
  }
  result.value.directory = walked.value.directory.empty() ? "." : walked.value.directory;
  result.value.pattern = walked.value.last;
  return result;
}

// error may be null; otherwise it is written on success as well, replacing any earlier code.
std::optional<std::string> resolvePath(std::string_view dosName, ErrorCode* error) {
  Result<std::string> resolved = resolveExisting(dosName);
  if (error != nullptr) *error = resolved.error;
  if (!resolved.ok()) return std::nullopt;
  return std::move(resolved.value);
}

void resetDriveMappings() {
  driveMappings() = DriveMappings{};
}

}  // namespace platform::dos
