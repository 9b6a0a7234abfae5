#pragma once
// Writing a file that a web server may be serving at the same moment.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvali_wall {

// Replaces path with bytes so that a reader opens either the old file or
// the whole new one, never a part: a temporary file in the same directory
// is written and flushed to disk, then renamed over path. The new file is
// readable by others as the umask allows (a web server runs as another
// user). Returns what went wrong, or nothing; the old file stays on
// failure.
std::string replaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace korvali_wall
