/*
 * Takes a snapshot of a directory: findFirst reads every entry, keeps those that pass the pattern
 * and the mask, sorts them and delivers the first. findNext touches no directory; it moves the
 * position in the shared state on by one. Copies of a FindData share that state, so advancing one
 * advances them all.
 */
#include "platform/dos/find.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/dos/files.h"
#include "platform/dos/host_attributes.h"
#include "platform/dos/path_resolver.h"

namespace platform::dos {

struct FindState {
  std::vector<FindData> matches;  // without their state
  std::size_t next = 0;
};

namespace {

// Hidden, system and directory entries need their bit in the mask.
bool wantedByMask(std::uint8_t attributes, std::uint8_t mask) {
  constexpr std::uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  // Keeps the special bits that the entry has and the mask lacks. A hidden directory therefore
  // needs both bits in the mask; read-only and archive play no part.
  return (attributes & kSpecial & ~mask) == 0;
}

ErrorCode deliverNext(FindData& found) {
  FindState* state = found.state.get();
  if (state == nullptr || state->next >= state->matches.size()) {
    found.state.reset();
    return kNoMoreFiles;
  }
  // Held aside because the assignment below copies a match whose own state is empty; without this
  // reference the list would be freed while it is being copied from.
  std::shared_ptr<FindState> keep = std::move(found.state);
  found = state->matches[state->next++];
  found.state = std::move(keep);
  return kOk;
}

}  // namespace

ErrorCode findFirst(std::string_view pattern, std::uint8_t attributeMask, FindData& found) {
  found = FindData{};
  const Result<SearchPath> search = resolveSearch(pattern);
  if (!search.ok()) return search.error;
  // A mask of only the volume bit asks for the volume label, which the
  // host has none of.
  if (attributeMask == kAttrVolume) return kNoMoreFiles;
  DIR* dir = ::opendir(search.value.directory.c_str());
  if (dir == nullptr) return kPathNotFound;
  auto state = std::make_shared<FindState>();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!wildcardMatch(search.value.pattern, name)) continue;
    std::string path = search.value.directory;
    if (path.back() != '/') path += '/';
    path += name;
    struct stat info {};
    // stat follows links, so a link is described by its target, and a dangling one is skipped
    // here.
    if (::stat(path.c_str(), &info) != 0) continue;
    const std::optional<std::uint8_t> attributes = hostAttributes(path, name, info);
    if (!attributes || !wantedByMask(*attributes, attributeMask)) continue;
    FindData match;
    match.attributes = *attributes;
    const PackedDateTime stamp = packHostTime(info.st_mtim.tv_sec);
    match.time = stamp.time;
    match.date = stamp.date;
    // Clamped, not wrapped: a 5 GiB file reports 4294967295 bytes instead of 1 GiB.
    match.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(info.st_size), std::numeric_limits<std::uint32_t>::max()));
    match.name = std::string(name);
    state->matches.push_back(std::move(match));
  }
  ::closedir(dir);
  // The host's directory order is arbitrary; name order keeps runs alike.
  std::sort(state->matches.begin(), state->matches.end(),
            [](const FindData& a, const FindData& b) { return a.name < b.name; });
  found.state = std::move(state);
  return deliverNext(found);
}

ErrorCode findNext(FindData& found) {
  return deliverNext(found);
}

}  // namespace platform::dos
