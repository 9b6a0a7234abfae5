#pragma once
// korvali-wall ibol export and ibol import: the wall shared with other
// boards through an echomail area of stored messages, run by the board's
// event scheduler after each toss and before each scan, in the wall's
// directory. The wall's files are read and rewritten under the doors'
// own locks; one export or import runs at a time.

#include <span>
#include <string>
#include <vector>

#include "wall/records.h"

namespace korvali_wall {

// config: the config file (empty: IBOL.CFG here). Each returns the exit
// code: 0 done, 1 a problem (said on stderr), with the wall unchanged.
int ibolExport(const std::string& config);
int ibolImport(const std::string& config);

// For each record, the board and time a foreign liner came from
// ("fsxNet Board, 2027-01-02 20:41"), empty for this board's own liners.
std::vector<std::string> linerSources(std::span<const wall::WallRecord> records);

}  // namespace korvali_wall
