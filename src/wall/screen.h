#pragma once
// What the caller sees before answering: the design (CUSTOM or the
// built-in frames), the most fanatic writer and the wall itself.

namespace wall {

// Clears the screen, draws the design and the most-fanatic-writer line;
// leaves that writer's name in the state's wallName.
void showCustomScreen();

// The wall from row 6 down, oldest first; then the cursor goes back after
// the question in bright white.
void showWall();

}  // namespace wall
