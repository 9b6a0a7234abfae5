#pragma once
// Terminal modes of the sysop's terminal and of a caller's terminal line:
// raw while the door runs, and the way back on every end of the program,
// fatal signals included.

#include <string_view>

namespace platform::host {

// Remembers the terminal's mode for restoreTerminals, unless it is already
// remembered. False when the descriptor is not a terminal (or too many are).
// The sysop's terminal gets its mode back once its output has gone and
// with unread keys dropped; a caller's line gets it back at once, since
// output held by flow control could keep a serial line waiting forever.
enum class TerminalUse { kConsole, kLine };
bool rememberTerminalMode(int fd, TerminalUse use = TerminalUse::kConsole);

// Puts a terminal in raw mode (no echo, no line editing, no signals or flow
// control from keys, one byte at a time), remembering its mode first unless
// it is remembered already. False when the descriptor is not a terminal.
bool enterRawMode(int fd);

// Puts one remembered terminal back as it was and forgets it (a line that
// is closed before the program ends, whose number may be reused).
void restoreTerminalMode(int fd);

// Puts every remembered terminal back as it was and writes the emergency
// reset bytes. Async-signal-safe; may run more than once.
void restoreTerminals();

// Bytes that leave the rendered screen (colours off, cursor on, back from
// the alternate screen) for restoreTerminals to write to fd when the
// program dies on a signal; at most 127 bytes. Empty forgets them.
void setEmergencyReset(int fd, std::string_view bytes);

// Once per process (remembering a terminal calls it): signals that end the
// program outside the exit chain (SIGSEGV, SIGABRT, SIGQUIT, SIGUSR1 and the
// other catchable ones whose default is to end it, unless ignored) restore
// the terminals, then take their previous action.
void installFatalSignalRestore();

// One more thing for those signals to do after the terminals are back
// (removing a socket file, say): it must be async-signal-safe. Null: none.
using FatalSignalCleanup = void (*)();
void setFatalSignalCleanup(FatalSignalCleanup cleanup);

}  // namespace platform::host
