#pragma once
// The one wait of the program. Everything that waits (a key, room on the
// caller's line, a delay) calls idleWait; the host installs the service
// that sleeps in its poll until a descriptor, a signal or the deadline, and
// moves what arrived into the machine. Without a service the wait is a
// plain sleep on the machine's clock (the test clock advances instead).

namespace platform::bios {

// Waits at most maxMs (0: just looks) for something to change.
using IdleService = void (*)(int maxMs);
void installIdleService(IdleService service);
void idleWait(int maxMs);

// Multitasker idle (INT 15h AX=1000h, INT 2Fh AX=1680h): a program with
// nothing to do gives this much of its time away.
inline constexpr int kTimeSliceMs = 50;

}  // namespace platform::bios
