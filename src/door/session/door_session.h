#pragma once
// The one state record of the door runtime: switches, idle limits, status
// bar state and colours, directories and node digit, time limit and start
// time, chat flags, and the images of the drop and configuration files.
// Defaults are the values before start-up runs.

#include <cstdint>
#include <string>

#include "base/counted_string.h"
#include "door/session/drop_record.h"

namespace door::session {

// Which kind of drop file the caller's details came from.
enum class DropFormat : std::uint8_t {
  kBoard,      // the board's own PCEDOOR.DA<n> record
  kDoor32Sys,  // DOOR32.SYS
  kDoorSys,    // DOOR.SYS
};

struct DoorSession {
  std::uint16_t idleLimitSeconds = 300;    // without a key before the caller is dropped
  std::uint16_t idleWarningSeconds = 120;  // remaining when the caller is warned

  bool ansiEnabled = false;
  bool localMode = true;
  bool quietMode = false;  // bells are not sounded on the local console
  bool carrierCheck = true;

  std::uint8_t barTextColour = 7;
  std::uint8_t barHighlightColour = 15;
  std::uint8_t barBackground = 1;
  std::uint8_t barPage = 0;    // 0 none, 1..9
  bool barShown = false;       // the bar holds screen rows 1 and 2
  bool extendedLines = false;  // 43/50-line mode
  bool monochrome = false;     // video mode 7 at start

  base::CountedString<255> aboutText;
  base::CountedString<79> configDir;  // empty or ends in "\"
  base::CountedString<79> dropDir;    // empty or ends in "\"
  bool dropLoaded = false;
  bool configLoaded = false;
  char nodeDigit = '0';
  // The drop file read at start, written back to the same name.
  DropFormat dropFormat = DropFormat::kBoard;
  std::string dropPath;
  // The node: the digit, or any number a DOOR32.SYS or DOOR.SYS gives.
  std::uint32_t nodeNumber = 0;
  // DOOR32.SYS: the caller's inherited descriptor (-1 for none) and
  // whether it speaks telnet.
  int callerHandle = -1;
  std::string callerHandleText;  // line 2 as the file has it
  bool callerTelnet = false;

  bool chatActive = false;
  bool chatExitRequested = false;

  base::CountedString<3> toolkitVersion = "2.2";
  bool barCaretState = false;  // the next "^" of a bar line selects the text colour

  DropRecord drop;
  BbsConfig config;

  std::int16_t timeLimit = 0;  // minutes, counted from the start time
  bool timeTracking = false;
  std::uint16_t startHour = 0;
  std::uint16_t startMinute = 0;

  std::uint16_t savedVideoMode = 0;
  std::uint8_t savedTextAttr = 0;
  std::uint8_t savedCursorX = 0;
  std::uint8_t savedCursorY = 0;
  std::uint8_t savedCursorAttr = 0;
};

// The instance, alive for the whole program.
DoorSession& session();

// Back to the defaults (tests).
void resetSession();

}  // namespace door::session
