#pragma once
// The console program's one session: connect to the door's socket, draw
// its screen on this terminal and send the sysop's keys, until the sysop
// detaches (kDetachKey, or the terminal goes) or the door ends.

#include <cstdint>
#include <string>

namespace korvali_console {

// Ctrl-]: no key the door itself answers.
inline constexpr std::uint8_t kDetachCharacter = 0x1D;

inline constexpr int kExitDone = 0;     // detached, or the door ended
inline constexpr int kExitRefused = 1;  // no door there, another sysop attached, a broken peer

int runConsole(const std::string& socketPath);

}  // namespace korvali_console
