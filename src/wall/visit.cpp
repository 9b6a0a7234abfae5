#include "wall/visit.h"

#include <string>

#include "door/core/door_session.h"
#include "door/io/key_input.h"
#include "door/io/line_input.h"
#include "door/io/output.h"
#include "wall/data_file.h"
#include "wall/file_names.h"
#include "wall/records.h"
#include "wall/render_text.h"
#include "wall/tally.h"
#include "wall/wall_state.h"

namespace wall {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kPromptColumn = 10;
constexpr std::uint8_t kPromptRow = 21;
constexpr std::size_t kPromptWidth = 61;
constexpr std::size_t kLinerInputColumns = 67;

void blankPrompt() {
  door::io::goToXY(kPromptColumn, kPromptRow);
  door::io::doorWrite(std::string(kPromptWidth, ' '));
  door::io::goToXY(kPromptColumn, kPromptRow);
}

std::uint8_t upperCase(std::uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

base::CountedString<30> userName() {
  return door::core::session().drop.userName();
}

}  // namespace

base::Text enterLiner() {
  WallState& state = wallState();
  const base::CountedString<30> name = userName();
  blankPrompt();
  state.wallName = paddedWallName(name);

  base::Text liner;
  const auto maxLength = static_cast<std::uint8_t>(kLinerInputColumns - name.size());
  do {
    door::io::readLine(liner, maxLength, door::io::ClearFirst::Yes);
  } while (liner.empty());

  blankPrompt();
  door::io::doorWrite(anonymityQuestionText(state.settings));
  for (;;) {
    const std::uint8_t key = upperCase(door::io::readKey());
    if (key == kEnter || key == 'N') {
      door::io::doorWrite(" No");
      break;
    }
    if (key == 'Y') {
      door::io::doorWrite(" Yes");
      state.wallName = "Anonymous";
      break;
    }
  }
  return liner;
}

void updateTally() {
  WallState& state = wallState();
  const base::CountedString<30> name = userName();
  rewriteDataFile(kTallyFile, kTallyTemporary, [&](std::span<const std::uint8_t> bytes) {
    const TallyUpdate update = updateTallies(decodeTallyFile(bytes), name.view());
    state.times = update.timesBefore;
    return encodeTallyFile(update.tallies);
  });
}

void saveLiner(const base::Text& liner) {
  const WallState& state = wallState();
  const WallRecord record{state.wallName, liner, state.times};
  rewriteDataFile(kWallFile, kWallTemporary, [&](std::span<const std::uint8_t> bytes) {
    return encodeWallFile(appendLiner(decodeWallFile(bytes), record));
  });
}

}  // namespace wall
