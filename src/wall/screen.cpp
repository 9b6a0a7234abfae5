/*
 * Draws what the caller sees before answering, handling the data files record by record instead of
 * loading them whole. showCustomScreen has to come first because it clears the screen; showWall
 * then adds the liners.
 */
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
    door::io::showFile(kCustomScreen, door::io::Paging::kOff);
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
  readRecords(kTallyFile, kUserTallySize, [&](std::span<const std::uint8_t> image) {
    pick.consider(decodeUserTally(image.first<kUserTallySize>()));
  });
  state.wallName = pick.name();
  door::io::goToXY(9, 18);
  door::io::doorWriteLine(fanaticLine(pick.name(), pick.count(), state.settings));
}

void showWall() {
  const WallState& state = wallState();
  // Eleven liners, a full wall, take rows 6 to 16 and so stay above the most-fanatic line on row
  // 18.
  door::io::goToXY(1, 6);
  readRecords(kWallFile, kWallRecordSize, [&](std::span<const std::uint8_t> image) {
    door::io::doorWriteLine(
        wallLine(decodeWallRecord(image.first<kWallRecordSize>()), state.settings));
  });
  // The question starts at column 10 and takes 35 columns when each bracket is one character, so
  // the answer belongs at column 45.
  door::io::goToXY(45, 21);
  door::io::doorWrite("|15");
}

}  // namespace wall
