#pragma once
// The caller's line: the door's one serial port, opened at start-up,
// closed at shutdown, hung up on the sysop's command.

#include <optional>
#include <string>

#include "serial/port_record.h"

namespace door::io {

// The caller's port; null until openCallerPort succeeds and after
// closeCallerPort.
extern serial::PortRecord* callerPort;

// Opens and prepares callerPort from the session's drop file and board
// configuration, or ends the program ("Failed to open port...", "No
// carrier...").
void openCallerPort();

void closeCallerPort();

// Keeps DTR dropping at close (unless local) and ends with exit code 96.
[[noreturn]] void sysopHangUp();

// The bound on waiting for room in the caller's output buffer: returns as
// soon as portCanSend(callerPort) is true, waiting in the host poll; when
// the port accepts nothing for sendTimeoutSeconds() the caller is treated
// as gone: the program ends with exit code 99 through the exit chain.
// Call it before portPutByte on the caller's port.
void waitCallerPortRoom();

// The bound in seconds: 60, or the setting DOOR_SEND_TIMEOUT /
// --send-timeout=SECONDS (1..3600).
int sendTimeoutSeconds();

// What is wrong with that setting, for the start-up checks; nothing when it
// is unset or good.
std::optional<std::string> sendTimeoutProblem();

}  // namespace door::io
