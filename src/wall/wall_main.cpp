#include "wall/wall_main.h"

#include "door/io/key_input.h"
#include "door/io/output.h"
#include "door/screen/local_screen.h"
#include "platform/dos/process.h"
#include "wall/bulletin.h"
#include "wall/check_files.h"
#include "wall/render_text.h"
#include "wall/screen.h"
#include "wall/tally.h"
#include "wall/visit.h"
#include "wall/wall_state.h"

namespace wall {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kExitNormal = 0;

std::uint8_t upperCase(std::uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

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
  showWall();

  for (;;) {
    const std::uint8_t key = upperCase(door::io::readKey());
    if (key == kEscape || key == kEnter || key == 'N') {
      door::io::doorWrite(" No");
      state.settings.makeBulletin = false;  // nothing was added
      break;
    }
    if (key == 'Y') {
      door::io::doorWrite(" Yes");
      base::Text liner = enterLiner();
      liner.truncate(60);
      updateTally();
      state.times = plusOne(state.times);
      if (state.wallName == std::string_view("Anonymous")) state.times = 0;
      saveLiner(liner);
      break;
    }
  }

  door::io::clearScreen();
  door::io::doorWriteLine(goodbyeText(state.settings));
  if (state.settings.makeBulletin) makeBulletin();
  platform::dos::exitProgram(kExitNormal);
}

}  // namespace wall
