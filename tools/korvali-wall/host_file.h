#pragma once
// The tool's own files on the host, named by host paths: a web page that a
// web server may be serving at the same moment, the ibol state beside the
// wall. Not the door's replaceFile (platform/dos): that one takes the
// door's file names, gives the new file the old one's mode and owner and,
// where the directory is closed to new files, overwrites in place; here the
// new file is readable by others as the umask allows (a web server runs as
// another user) and the old one is never touched on failure. A new message
// in an area is no replacement either: it is created exclusively, so that
// nothing of the tosser's is written over (message_area.h).

#include <filesystem>
#include <string>
#include <string_view>

namespace korvali_wall {

// "what path: the host's reason", from errno.
std::string hostFailure(std::string_view what, const std::filesystem::path& path);

// Writes all of bytes, through interrupted and short writes; false with
// errno set when it cannot.
bool writeAll(int fd, std::string_view bytes);

// Brings a rename or a new name in dir to the disk, where the host can.
void syncDirectory(const std::filesystem::path& dir);

// Replaces path with bytes so that a reader opens either the old file or
// the whole new one, never a part: a temporary file in the same directory
// is written and flushed to disk, then renamed over path. Returns what went
// wrong, or nothing; the old file stays on failure.
std::string replaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace korvali_wall
