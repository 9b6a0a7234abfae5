#pragma once
// Replacing a whole file that other programs read (a drop file the board
// reads back, a bulletin a board or web server shows): the new content is
// written to a temporary file in the same directory, flushed to the disk,
// given the old file's mode and owner, and renamed over the old one. A
// reader sees the old file or the new one, never a part; a kill or a full
// disk leaves the old file as it was and no temporary behind.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos/errors.h"

namespace platform::dos {

// kOk, or the DOS error (noted with the file and the host's reason,
// failure_note.h). An old file that another open denies writing to is left
// alone (kSharingViolation), as create leaves it. A link is followed: the
// file it names is replaced. Where the directory lets no file be made but
// the old file may be written, it is overwritten in place, from the start
// and then cut to its new length, so that it is never empty on the way.
ErrorCode replaceFile(std::string_view dosName, std::span<const std::uint8_t> content);

}  // namespace platform::dos
