#pragma once
// The local console's clear and bell.

namespace door::screen {

// Clears the console window; the cursor goes to its top left.
void localClearScreen();

// 400 Hz for 150 ms, 300 Hz for 100 ms, then silence.
void localBell();

}  // namespace door::screen
