#pragma once
// Reading the node's drop and configuration files into the session, and
// writing the drop file back.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos/record_file.h"

namespace door::core {

inline constexpr std::string_view kDropStem = "PCEDOOR.DA";
inline constexpr std::string_view kConfigStem = "EXPRESS.CF";
// Opens are tried this often in all, one right after the other, to ride
// over short locks by the board or other nodes.
inline constexpr int kOpenAttempts = 21;

std::string dropFileName();
std::string configFileName();

// Sets deny-write sharing and opens the existing file for records of the
// size bound to it; true when one of the attempts succeeded.
bool openRecordFile(platform::dos::RecordFile& file);

// Each does nothing when the file is missing or cannot be opened; a read
// or close failure after a successful open ends the program with the I/O
// error.
void loadConfigFile();
void loadDropFile();

// Stores the time left (when tracked) and writes the first record back in
// place; the rest of a longer file stays as it was.
void saveDropFile();

}  // namespace door::core
