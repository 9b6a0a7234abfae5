/*
 * Runs the visit from the first screen to the exit: shows the wall, asks once, and on a yes takes
 * and stores the liner. The shared WallState carries settings, name and count between the steps.
 */
#include "wall/wall_main.h"

#include "door/io/line_editor.h"
#include "door/io/output.h"
#include "door/screen/local_screen.h"
#include "platform/dos/process.h"
#include "wall/answer_key.h"
#include "wall/bulletin.h"
#include "wall/check_files.h"
#include "wall/render_text.h"
#include "wall/screen.h"
#include "wall/tally.h"
#include "wall/visit.h"
#include "wall/wall_state.h"

namespace wall {
namespace {

constexpr std::uint8_t kExitNormal = 0;

}  // namespace

void wallMain() {
  WallState& state = wallState();
  door::screen::localClearScreen();
  state.times = 0;

  checkFiles();
  showCustomScreen();
  door::io::goToXY(10, 3);
  door::io::doorWrite(bannerText());
  door::io::goToXY(10, 21);
  door::io::doorWrite(questionText(state.settings));
  // Drawn after the question, because it leaves the cursor where the answer is typed.
  showWall();

  if (readAnswer({door::io::kKeyEscape, door::io::kKeyEnter, 'N', 'Y'}) == 'Y') {
    door::io::doorWrite(" Yes");
    base::Text liner = enterLiner();
    liner.truncate(60);
    updateTally();
    // updateTally left the old count; the liner carries the new one, so a first liner gets 1.
    state.times = plusOne(state.times);
    // An anonymous liner is stored without a count, though the caller's tally has already gone up.
    if (state.wallName == kAnonymousName) state.times = 0;
    saveLiner(liner);
  } else {
    door::io::doorWrite(" No");
    state.settings.makeBulletin = false;  // nothing was added
  }

  door::io::clearScreen();
  door::io::doorWriteLine(goodbyeText(state.settings));
  if (state.settings.makeBulletin) makeBulletin();
  platform::dos::exitProgram(kExitNormal);
}

}  // namespace wall
