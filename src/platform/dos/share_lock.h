#pragma once
// Sharing between every open of a file, in any process, through
// open-file-description locks far past any real data. Each open holds a
// shared lock on one byte per access it uses and per access it denies;
// a new open tests the bytes that would clash with it. Opens announce
// themselves before they test, so two racing opens that clash can both
// fail but never both succeed.

#include <cstdint>

#include "platform/dos/errors.h"
#include "platform/dos/share_mode.h"

namespace platform::dos {

enum class Announce : bool { kNo = false, kYes = true };

// Claims the sharing of mode for the open host descriptor fd (which must
// be open for reading when announce is Yes). kSharingViolation when
// another open of the file clashes; the claim is then withdrawn. On a
// file system without locks nothing is enforced.
ErrorCode claimSharing(int fd, const OpenMode& mode, Announce announce);

}  // namespace platform::dos

namespace platform::dos {

enum class SharingWait { kReleased, kTimedOut, kCannotWait };

// Sleeps until no other open of fd's file holds a claim that clashes with
// mode, at most timeoutMs, woken by the host when the last such claim
// goes (the open may then be tried again). kCannotWait when the host
// cannot wait so (fd not open for writing, no locks on the file system):
// the caller can only look again later.
//
// Waiters take turns, so that a release wakes one of them and not all: a
// waiter first queues for the turn of fd's file, and only the one whose
// turn it is waits for the claims. turn is the descriptor through which
// the caller holds its turn so far (-1 for none). When that is a turn of
// another file (the name was given a new file meanwhile, as a rewrite
// does), the turn of fd's file is queued for and, once given, takes its
// place: turn becomes fd and the old one is closed. The caller keeps the
// turn until its open succeeded or it gave up, then closes it.
SharingWait waitForSharing(int fd, const OpenMode& mode, std::int64_t timeoutMs, int& turn);

}  // namespace platform::dos
