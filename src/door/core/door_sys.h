#pragma once
// DOOR.SYS, the drop file of 52 lines (one field a line) that many boards
// write. The door reads the lines below; a file needs lines 1 to 21 (the
// shorter forms some boards write keep those), the alias on line 36 is
// used when the file has it. At the end the time left is written back to
// lines 18 and 19, and a security level the sysop changed to line 15;
// every other byte of the file stays as it was.
//
//   1  COM port: COM0: for a local call, COM1:..COM8:
//   2  baud rate
//   4  node number
//   5  locked (DTE) rate
//  10  user's name
//  11  location (calling from)
//  15  security level
//  16  total times on
//  18  seconds left this call
//  19  minutes left this call
//  20  graphics: GR (ANSI), NG (none), 7E (7-bit, none)
//  21  page length (screen lines)
//  36  alias (optional)

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/counted_string.h"
#include "door/session/drop_record.h"

namespace door::core {

inline constexpr std::string_view kDoorSysName = "DOOR.SYS";

struct DoorSys {
  std::uint8_t comPort = 0;  // 0 = local
  std::int32_t baudRate = 0;
  std::uint32_t node = 0;
  std::int32_t lockRate = 0;
  base::CountedString<30> userName;
  base::CountedString<45> location;
  std::uint16_t securityLevel = 0;
  std::uint16_t timesOn = 0;
  std::int16_t minutesLeft = 0;
  bool ansi = false;
  std::uint16_t pageLength = 0;
  base::CountedString<30> alias;
};

struct DoorSysResult {
  std::optional<DoorSys> drop;
  std::string error;  // when drop is empty: what is wrong, naming the file
};

DoorSysResult parseDoorSys(std::span<const std::uint8_t> bytes,
                           std::string_view fileName = kDoorSysName);

// Fills the door's drop image: the alias (the user's name when there is
// none) is the user name, the user's name the second name, the location
// the comment.
void fillDropRecord(const DoorSys& drop, session::DropRecord& record);

// The file as read with the time left in lines 18 (seconds) and 19
// (minutes) and the security level in line 15 replaced; each line keeps
// its line end. Lines the file does not have are left alone.
std::vector<std::uint8_t> updateDoorSys(std::span<const std::uint8_t> bytes,
                                        std::int16_t minutesLeft,
                                        std::optional<std::uint16_t> securityLevel);

}  // namespace door::core
