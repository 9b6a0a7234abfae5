#pragma once
// What the wall holds for the whole run: the sysop's settings, whether the
// custom screen exists, and the state of the visit.

#include <cstdint>

#include "base/counted_string.h"
#include "wall/control_file.h"

namespace wall {

struct WallState {
  ControlSettings settings;
  bool customScreen = false;         // CUSTOM.ANS could be opened at start
  base::CountedString<30> wallName;  // the most fanatic writer's, then the new liner's name
  std::int16_t times = 0;            // the caller's tally before the liner, then the liner's
};

WallState& wallState();
void resetWallState();

}  // namespace wall
