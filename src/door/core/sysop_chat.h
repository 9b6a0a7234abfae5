#pragma once
// Chat between the sysop at the local keyboard and the caller: both sides'
// typing goes to both screens, each side in its own colour.

namespace door::core {

// Runs until the sysop presses Esc; watchdogs and the other sysop keys stay
// active meanwhile.
void sysopChat();

}  // namespace door::core
