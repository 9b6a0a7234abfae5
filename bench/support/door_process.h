#pragma once
// Starts the door as a board would for a remote caller: the caller's line
// handed over as descriptor 3, nothing else open, in the board directory.

#include <sys/types.h>

#include <filesystem>

namespace bench_support {

// Forks and runs program in board with DOOR_COM1=fd:3 on the given
// descriptor; returns the child's pid (the caller closes its copy of line).
// KORVALI_BENCH_DOOR_UNDER, when set, is a command (words split at
// spaces) the door runs under, such as a profiler:
//   KORVALI_BENCH_DOOR_UNDER="valgrind --tool=callgrind"
pid_t startDoorOnHandedLine(const char* program, const std::filesystem::path& board, int line);
// The same with the setting given ("fd:3,auto").
pid_t startDoorOnHandedLine(const char* program, const std::filesystem::path& board, int line,
                            const char* setting);

// The same with DOOR_COM1=pty: the door makes the caller's pty itself and
// names it on stderr, which goes to errors (the write end of a pipe).
pid_t startDoorOnItsOwnPty(const char* program, const std::filesystem::path& board, int errors);

}  // namespace bench_support
