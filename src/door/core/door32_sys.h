#pragma once
// DOOR32.SYS, the eleven-line drop file of today's boards. It names the
// caller's connection by an inherited handle, so the door reaches a
// telnet or serial caller without a COM port of its own. The board does
// not read it back: nothing is written to it at the end.
//
//   1  comm type: 0 local, 1 serial, 2 telnet
//   2  comm or socket handle (the descriptor the door inherits; a board
//      that hands nothing over writes -1, and then the sysop gives COM1 a
//      line of its own)
//   3  baud rate
//   4  board software name and version
//   5  user record number (1-based)
//   6  real name
//   7  alias (handle)
//   8  security level
//   9  minutes left
//  10  emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max graphics
//  11  node number
// Lines after the eleventh are ignored.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/counted_string.h"
#include "door/session/drop_record.h"

namespace door::core {

inline constexpr std::string_view kDoor32SysName = "DOOR32.SYS";

struct Door32Sys {
  enum class CommType : std::uint8_t { kLocal = 0, kSerial = 1, kTelnet = 2 };
  CommType commType = CommType::kLocal;
  // Nothing when line 2 names no descriptor (-1, say); handleText keeps
  // what it said, for the report when COM1 has no line either.
  std::optional<int> handle;
  std::string handleText;
  std::int32_t baudRate = 0;
  base::CountedString<80> boardName;
  std::int32_t userRecord = 0;
  base::CountedString<30> realName;
  base::CountedString<30> alias;
  std::uint16_t securityLevel = 0;
  std::int16_t minutesLeft = 0;
  std::uint8_t emulation = 0;
  std::uint32_t node = 0;
};

struct Door32SysResult {
  std::optional<Door32Sys> drop;
  std::string error;  // when drop is empty: what is wrong, naming the file
};

// Reads the file's bytes; fileName is the name used in error messages.
Door32SysResult parseDoor32Sys(std::span<const std::uint8_t> bytes,
                               std::string_view fileName = kDoor32SysName);

// Fills the door's drop image from it: the alias (the real name when
// there is none) is the user name, the real name the second name; a
// serial or telnet caller is a remote call on COM1.
void fillDropRecord(const Door32Sys& drop, session::DropRecord& record);

}  // namespace door::core
