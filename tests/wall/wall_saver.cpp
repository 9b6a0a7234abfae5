// A node that saves liners in a loop, as the wall does after "Y": the
// tally rewrite, then the wall rewrite. Prints "saved <liner>" after each
// save so that a test can tell which saves completed.
//   wall_saver USERNAME RUN COUNT [anonymous]

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "door/session/door_session.h"
#include "wall/tally.h"
#include "wall/visit.h"
#include "wall/wall_state.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string name = argv[1];
  const std::string run = argv[2];
  const int count = std::atoi(argv[3]);
  const bool anonymous = argc > 4 && std::string(argv[4]) == "anonymous";

  door::session::session().drop.setUserName(name);
  wall::WallState& state = wall::wallState();
  for (int i = 1; i <= count; ++i) {
    state.wallName =
        anonymous ? base::CountedString<30>(wall::kAnonymousName) : wall::paddedWallName(name);
    wall::updateTally();
    state.times = anonymous ? 0 : wall::plusOne(state.times);
    const std::string liner = name + "/" + run + "/" + std::to_string(i);
    wall::saveLiner(base::Text(liner));
    const std::string report = "saved " + liner + "\n";
    if (::write(STDOUT_FILENO, report.data(), report.size()) < 0) return 3;
  }
  return 0;
}
