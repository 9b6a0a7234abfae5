#pragma once
// The visit's steps that take the liner and change the data files.

#include "base/counted_string.h"

namespace wall {

// Asks for the liner and whether to save it anonymously; sets the state's
// wallName. The liner is never empty.
base::Text enterLiner();

// Adds one to the caller's tally in USERREC.DAT; leaves the count before
// the increase in the state's times.
void updateTally();

// Appends the new liner to WALLREC.DAT under the state's wallName with the
// state's times, dropping the oldest one when the wall is full.
void saveLiner(const base::Text& liner);

}  // namespace wall
