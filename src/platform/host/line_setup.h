#pragma once
// The host lines behind the COM ports: each opened from its setting
// (line_choice.h) by the opener of its kind (line_<kind>_posix.cpp), kept
// until the machine closes it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/line_backend.h"
#include "platform/host/line_choice.h"
#include "platform/hw/uart16550.h"

namespace platform::host {

// Opens the line set for COM(index + 1); reset takes what the line's device
// says of the UART's speed and frame (a tty's settings). Nothing when the
// port has no line; a line that cannot be set up gives nothing, and why
// (the setting it came from and the system's reason) goes to the console
// at once and stays for lineFailure. The line lives until closeSerialLine; the machine plugs a
// UART in on it.
LineBackend* openSerialLine(int index, hw::UartReset& reset);
// The same for a line named by value rather than by the port's setting
// (a drop file that hands the caller's descriptor over); where names its
// source in a report ("DOOR32.SYS line 2").
LineBackend* openSerialLine(int index, const std::string& value, const std::string& where,
                            hw::UartReset& reset);

// Why COM(index + 1)'s line could not be set up ("DOOR_COM1=tcp:host:23:
// cannot connect to host:23: Connection refused"); nothing when it opened
// or has no setting.
std::optional<std::string> lineFailure(int portIndex);

// The first COM port whose setting names no line, and what is wrong with
// it ("COM1 (listen::99999): the port 99999 is outside 1..65535"),
// checked before anything starts.
std::optional<std::string> lineSettingProblem();

// True when a COM port's line is stdin/stdout (stdio, fd:N on the same
// terminal or socket as either, tty: naming their terminal): the local
// console then renders to /dev/tty and reads the sysop's keys only from
// there.
bool callerOnStdio();

// What a COM port's line (index 0 = COM1) still waits on: the address a
// listening line took, or the name of a pty's other end. Nothing once the
// caller is there, or for a line that never waits.
std::optional<std::string> awaitedCaller(int portIndex);

// When the caller last took bytes from a COM port's line (index 0 = COM1),
// or the line last took one from the UART, on hw::monotonicMs; nothing for
// a port without a line.
std::optional<std::int64_t> lineLastProgressMs(int portIndex);

// Tells a COM port's line (index 0 = COM1) how long the door lets its
// caller take nothing (the send bound), so that it writes to the caller in
// pieces a slow reader gets through well within it.
void setLineSendBound(int portIndex, std::int64_t ms);

// On a ",auto" line (index 0 = COM1) with its caller there: what the
// caller's terminal is, found once per call (line_backend.h).
std::optional<CallerTerminal> probeCaller(int portIndex);

// True when COM(index + 1) has a host line (index 0 = COM1).
bool serialLineOpen(int portIndex);

// Closes COM(index + 1)'s line (its UART already unplugged).
void closeSerialLine(int index);

}  // namespace platform::host
