#include "wall/screen.h"

#include "door/io/file_display.h"
#include "door/io/output.h"
#include "wall/data_file.h"
#include "wall/file_names.h"
#include "wall/records.h"
#include "wall/render_text.h"
#include "wall/wall_state.h"

namespace wall {

void showCustomScreen() {
  WallState& state = wallState();
  door::io::clearScreen();
  if (state.customScreen) {
    door::io::showFile(kCustomScreen, door::io::Paging::Off);
  } else {
    door::io::goToXY(1, 2);
    door::io::doorWriteLine(frameTop());
    door::io::doorWriteLine(frameMiddle());
    door::io::doorWriteLine(frameBottom());
    door::io::goToXY(1, 20);
    door::io::doorWriteLine(frameTop());
    door::io::doorWriteLine(framePrompt());
    door::io::doorWriteLine(frameBottom());
  }

  FanaticPick pick;
  for (const UserTally& tally : decodeTallyFile(readDataFile(kTallyFile))) pick.consider(tally);
  state.wallName = pick.name();
  door::io::goToXY(9, 18);
  door::io::doorWriteLine(fanaticLine(pick.name(), pick.count(), state.settings));
}

void showWall() {
  const WallState& state = wallState();
  const std::vector<WallRecord> wall = decodeWallFile(readDataFile(kWallFile));
  door::io::goToXY(1, 6);
  for (const WallRecord& record : wall) door::io::doorWriteLine(wallLine(record, state.settings));
  door::io::goToXY(45, 21);
  door::io::doorWrite("|15");
}

}  // namespace wall
