#pragma once
// Keys from the caller's line and the local keyboard, with the door's
// watchdogs (time limit, carrier, inactivity) running while it waits.

#include <cstdint>

namespace door::io {

// The key just returned by readLocalKey came from an extended keystroke
// (folded scan code); the sysop-key handler clears it when it claims one.
extern bool lastKeyExtended;
// The key last returned by readKey came from the caller's line.
extern bool lastKeyRemote;

// The sysop's hot keys: readKey hands every extended local key (scan code
// + 128) to the handler, which returns 0 when it claimed the key (the
// reader then goes on waiting and restarts its inactivity timer), otherwise
// the key unchanged. The door's start-up installs it; without one every key
// goes to the reader's caller.
using SysopKeyHandler = std::uint8_t (*)(std::uint8_t key);
void installSysopKeyHandler(SysopKeyHandler handler);

// The next key from either side, never 0. Ends the program when the time
// limit is used up (97), the caller stays idle after the warning (98) or
// the carrier is lost (99).
std::uint8_t readKey();

// One keystroke from the local keyboard; extended keys folded into one byte.
std::uint8_t readLocalKey();

// One byte from the caller's port; after a receive error the port's input
// is discarded and the byte returned all the same.
std::uint8_t receiveCallerByte();

// Discards every waiting local key and every byte waiting in the port.
void purgeInput();

// Both flags back to false (tests).
void resetKeyInput();

}  // namespace door::io
