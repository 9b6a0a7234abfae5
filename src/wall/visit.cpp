/*
 * Takes a liner from the caller and stores it, with the steps joined through the shared WallState.
 * enterLiner leaves the name to save under in wallName, updateTally leaves the caller's earlier
 * count in times, and saveLiner writes whatever both hold when it starts, so it belongs after the
 * other two. Both file steps copy the old records through rewriteDataFile.
 */
#include "wall/visit.h"

#include <string>

#include "door/io/line_editor.h"
#include "door/io/line_input.h"
#include "door/io/output.h"
#include "door/session/door_session.h"
#include "wall/answer_key.h"
#include "wall/data_file.h"
#include "wall/file_names.h"
#include "wall/records.h"
#include "wall/render_text.h"
#include "wall/tally.h"
#include "wall/wall_state.h"

namespace wall {
namespace {

constexpr std::uint8_t kPromptColumn = 10;
constexpr std::uint8_t kPromptRow = 21;
constexpr std::size_t kPromptWidth = 61;

// Blanks columns 10 to 70 of the prompt row, then returns to column 10 so that the next text
// starts there.
void blankPrompt() {
  door::io::goToXY(kPromptColumn, kPromptRow);
  door::io::doorWrite(std::string(kPromptWidth, ' '));
  door::io::goToXY(kPromptColumn, kPromptRow);
}

base::CountedString<30> userName() {
  return door::session::session().drop.userName();
}

}  // namespace

base::Text enterLiner() {
  WallState& state = wallState();
  const base::CountedString<30> name = userName();
  blankPrompt();
  state.wallName = paddedWallName(name);

  base::Text liner;
  // Counts the name without its padding: 3 characters allow a liner of 64, and the longest name,
  // 30, still allows 37.
  const auto maxLength = static_cast<std::uint8_t>(kLinerInputColumns - name.size());
  do {
    door::io::readLine(liner, maxLength, door::io::ClearFirst::kYes);
  } while (liner.empty());

  blankPrompt();
  door::io::doorWrite(anonymityQuestionText(state.settings));
  // Esc does not answer this one.
  if (readAnswer({door::io::kKeyEnter, 'N', 'Y'}) == 'Y') {
    door::io::doorWrite(" Yes");
    state.wallName = kAnonymousName;
  } else {
    door::io::doorWrite(" No");
  }
  return liner;
}

void updateTally() {
  WallState& state = wallState();
  // The tally goes by the plain user name, not by wallName, which may be padded or anonymous.
  const base::CountedString<30> name = userName();
  rewriteDataFile(kTallyFile, kTallyTemporary, kUserTallySize,
                  [&](RecordReader& old, RecordWriter& next) {
                    TallyUpdate update(name.view());
                    // The image lies in the reader's buffer, so it has to be put before the next
                    // record is asked for.
                    for (auto image = old.next(); !image.empty(); image = old.next()) {
                      UserTally tally = decodeUserTally(image.first<kUserTallySize>());
                      // Records of other callers keep their bytes.
                      if (update.take(tally))
                        next.put(encodeUserTally(tally));
                      else
                        next.put(image);
                    }
                    if (const auto added = update.added()) next.put(encodeUserTally(*added));
                    state.times = update.timesBefore();
                  });
}

void saveLiner(const base::Text& liner) {
  const WallState& state = wallState();
  const WallRecord record{state.wallName, liner, state.times};
  rewriteDataFile(kWallFile, kWallTemporary, kWallRecordSize,
                  [&](RecordReader& old, RecordWriter& next) {
                    // Reads past the first record without copying it. On a wall of 11, 10 are
                    // copied and the new one makes 11 again; a wall of 15 stays at 15, as one save
                    // drops only one.
                    if (dropsOldest(old.count())) old.next();
                    for (auto image = old.next(); !image.empty(); image = old.next())
                      next.put(image);
                    next.put(encodeWallRecord(record));
                  });
}

}  // namespace wall
