#pragma once
// The door's console on a Unix-domain socket, for a sysop whose door runs
// without a terminal of its own: with DOOR_CONSOLE=unix:PATH (or
// --console=unix:PATH) the door serves its local console there, and
// korvali-console attaches a terminal to it (docs/console.md). The
// attached console sees the screen (whole on attach, then the rows that
// change) and its keys go into the BIOS keyboard as local keys. One console
// at a time; the door never waits for it: a console that falls behind is
// dropped.

#include <cstdint>
#include <optional>
#include <string>

namespace platform::host {

// What is wrong with the setting's value (not unix:PATH), or nothing.
std::optional<std::string> consoleSettingProblem();

// Reads the setting and opens the socket; a value or a path that will not
// do is reported on stderr and the door goes on without. The program puts
// stopConsoleServer in its exit chain, so the socket goes at every end.
void startConsoleServer();

// Sends the console the last screen and the exit code, closes it and
// removes the socket. Idempotent.
void stopConsoleServer(std::uint8_t exitCode);

// The socket file, created with mode 0600. Refused (error set, fd -1):
// a directory that is not the user's own or that others may write to, a
// path that exists and is not a socket, a socket where another program
// still listens, a path too long for a socket address.
struct ConsoleSocket {
  int fd = -1;
  std::string error;
  std::uint64_t device = 0;  // the file made, so only it is removed
  std::uint64_t inode = 0;
};
ConsoleSocket openConsoleSocket(const std::string& path);

// Removes the socket file if it is still the one made; closes fd.
void closeConsoleSocket(const std::string& path, ConsoleSocket& socket);

}  // namespace platform::host
