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
// The drop file is the one named by the setting DOOR_DROP (--drop=PATH),
// which must exist, else the first found in the drop directory of
// PCEDOOR.DA<n>, DOOR32.SYS and DOOR.SYS; its name decides its format
// (DOOR32.SYS, DOOR.SYS, anything else the board's own record). A
// DOOR32.SYS or DOOR.SYS that cannot be used ends the program with a
// message naming the file and what is wrong.
void loadDropFile();

// Stores the time left (when tracked) and writes it back where the format
// has a place for it: the board's record in place (the rest of a longer
// file stays as it was), DOOR.SYS's time lines; DOOR32.SYS is left alone.
void saveDropFile();

// DOOR32.SYS with a serial or telnet caller: COM1 goes to the descriptor
// the board handed over ("fd:N", with ",telnet" for a telnet caller, as
// the setting DOOR_DROP_LINE says otherwise, drop_line.h), unless the
// sysop gave COM1 a line of its own. Without either the program ends with
// a message naming line 2.
void connectInheritedLine();

}  // namespace door::core
