#pragma once
// The sysop's status bar: two rows at the top of the local console with
// facts about the caller and help on the sysop keys. Only the local screen
// shows it; while it is up the console window is row 3 to the last row, so
// nothing else the door writes lands on it. The positioned writer for its
// fields and marks is door/io/bar_text.h.

#include <string_view>

namespace door::core {

// Pages 1..9 draw that page (and its marks) and make it the bar's page; 10
// removes the bar; anything else does nothing.
void showBarPage(int page);

// Draws two lines with "^" colour switches on rows 1 and 2 (each cut at the
// right edge and cleared to it) and shows the bar if it was off.
void drawBarPage(std::string_view line1, std::string_view line2);

// Hides the bar and gives its rows back to the window; the page is kept.
void removeBar();

}  // namespace door::core
