/*
 * Holds the one WallState; a reset keeps references to it valid.
 */
#include "wall/wall_state.h"

namespace wall {
namespace {
WallState state;
}  // namespace

WallState& wallState() {
  return state;
}
void resetWallState() {
  state = WallState{};
}

}  // namespace wall
