#pragma once
// The wall's own files as the tool reads and extends them, through the
// door's record and data-file code (sharing, waiting, I/O checks): the
// liners, a tally file and the control file. A file that is missing reads
// as an empty one.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "wall/control_file.h"
#include "wall/file_names.h"
#include "wall/records.h"

namespace korvali_wall {

bool wallFileExists(std::string_view dosName);

std::vector<wall::WallRecord> readWall();
std::vector<wall::UserTally> readTally(std::string_view name = wall::kTallyFile);

// The control file's settings, or the defaults (no brackets, no colours).
wall::ControlSettings readSettings();

// Appends to the wall the liners that more picks given those already on it,
// the oldest going beyond what the wall keeps, as a save leaves it; how
// many went. A wall without its data file gets one first, as the door's
// first call would make it; one another program made meanwhile is kept.
using PickNew = std::function<std::vector<wall::WallRecord>(const std::vector<wall::WallRecord>&)>;
std::size_t appendToWall(const PickNew& more);

}  // namespace korvali_wall
