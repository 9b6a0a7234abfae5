#pragma once
// Access to the wall's data files when several nodes share them. A rewrite
// holds the file against other writers from its first read until the new
// file has replaced it, so no node's change is lost; the new file is
// written to a temporary name, flushed to the disk and renamed over the
// old one, so the data file never goes missing or holds half a rewrite.
// A node that finds a file held by another waits for it a while before
// the I/O error ends the program.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"

namespace wall {

// How long a node waits for a file another node holds, and how often it
// looks again.
inline constexpr std::int64_t kHeldFileWaitMs = 10'000;
inline constexpr std::int64_t kHeldFileRetryMs = 20;

// How the wall opens a file only to read it: everyone else may read and
// write, since a rewrite never changes the file it holds, it replaces it.
inline constexpr std::uint8_t kSharedReadMode =
    platform::dos::kAccessRead | platform::dos::kShareDenyNone;

// Errors that mean "another program holds the file": worth waiting for.
bool isHeldByAnother(platform::dos::ErrorCode error);

// Opens a file, waiting while another node holds it; the last error when
// it is still held after the wait, or at once for any other error.
platform::dos::Result<platform::dos::Handle> openWaiting(std::string_view name,
                                                         std::uint8_t openMode);

// The whole content of a data file; every failure ends the program through
// the I/O check.
std::vector<std::uint8_t> readDataFile(std::string_view name);

using Rewrite = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

// Replaces the data file's content by rewrite(old content) through the
// temporary file; every failure ends the program through the I/O check.
void rewriteDataFile(std::string_view name, std::string_view temporaryName, const Rewrite& rewrite);

}  // namespace wall
