#include "wall/check_files.h"

#include <array>
#include <optional>
#include <string>

#include "platform/console/text_console.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "platform/dos/name_case.h"
#include "platform/dos/process.h"
#include "wall/control_file.h"
#include "wall/data_file.h"
#include "wall/file_names.h"
#include "wall/wall_state.h"

namespace wall {
namespace dos = platform::dos;
namespace {

constexpr std::uint8_t kExitNormal = 0;

ControlSettings readControlFile(dos::Handle handle) {
  ControlFileReader reader;
  std::array<std::uint8_t, 512> chunk{};
  for (;;) {
    const auto got = dos::read(handle, chunk);
    dos::ioCheck(got.error);
    if (got.value == 0) break;
    reader.feed(std::span<const std::uint8_t>(chunk).first(got.value));
  }
  reader.finish();
  return reader.settings();
}

void ensureDataFile(std::string_view name) {
  const auto opened = openWaiting(name, kSharedReadMode);
  if (opened.ok()) {
    dos::ioCheck(dos::close(opened.value));
    return;
  }
  platform::console::putLine("\xfe File '" + std::string(name) +
                             "' is not found, creating a new one...");
  // Another node may create the file between our open and our create: a
  // file that exists by then is theirs and must not be truncated. One that
  // still cannot be opened (a directory, no permission) can be neither
  // opened nor created.
  const auto created = dos::createNew(name, 0);
  if (created.ok()) {
    dos::ioCheck(dos::close(created.value));
    return;
  }
  if (created.error == dos::kFileExists) {
    const auto theirs = openWaiting(name, kSharedReadMode);
    if (theirs.ok()) {
      dos::ioCheck(dos::close(theirs.value));
      return;
    }
  }
  platform::console::putLine("\xfe error in creating " + std::string(name));
  dos::exitProgram(kExitNormal);
}

// A save writes its temporary file next to the data files, so a directory
// where none can be made (read only, full, not ours) or a temporary name
// taken by a directory or a read-only file would lose the caller's liner
// after it was typed: this ends the program before the caller's screen,
// with the DOS error as exit code.
void ensureTemporariesCanBeMade() {
  if (const dos::ErrorCode error = dos::canCreateIn(""); error != dos::kOk) {
    platform::console::putLine(
        "\xfe Temporary files cannot be created in the wall's directory (DOS error " +
        std::to_string(error) + "): a liner could not be saved");
    dos::exitProgram(static_cast<std::uint8_t>(error));
  }
  // Both temporaries in one look through the directory, by the extension
  // they share; of names that differ only in case the first in name order
  // counts, as a search for the name alone would find it.
  constexpr std::array<std::string_view, 2> kTemporaries{kWallTemporary, kTallyTemporary};
  static_assert(kWallTemporary.ends_with(".~~~") && kTallyTemporary.ends_with(".~~~"));
  std::array<std::optional<std::uint8_t>, kTemporaries.size()> attributes;
  dos::FindData found;
  const std::uint8_t all = dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem;
  for (auto error = dos::findFirst("*.~~~", all, found); error == dos::kOk;
       error = dos::findNext(found)) {
    for (std::size_t i = 0; i < kTemporaries.size(); ++i) {
      if (!attributes[i] && dos::equalsIgnoringCase(found.name, kTemporaries[i])) {
        attributes[i] = found.attributes;
      }
    }
  }
  for (std::size_t i = 0; i < kTemporaries.size(); ++i) {
    if (!attributes[i] || (*attributes[i] & (dos::kAttrDirectory | dos::kAttrReadOnly)) == 0) {
      continue;
    }
    const bool directory = (*attributes[i] & dos::kAttrDirectory) != 0;
    platform::console::putLine("\xfe " + std::string(kTemporaries[i]) +
                               (directory ? " is a directory" : " is a read-only file") +
                               ": a liner could not be saved");
    dos::exitProgram(dos::kAccessDenied);
  }
}

}  // namespace

void checkFiles() {
  WallState& state = wallState();
  platform::console::putLine("\xfe Checking Files");

  const auto control = openWaiting(kControlFile, kSharedReadMode);
  if (!control.ok()) {
    platform::console::putLine(
        "\xfe The Control File 'KORVALI.CTL' Is NOT Present, Please Correct Da Problemo");
    dos::exitProgram(kExitNormal);
  }
  state.settings = readControlFile(control.value);
  dos::ioCheck(dos::close(control.value));

  ensureDataFile(kWallFile);
  ensureDataFile(kTallyFile);
  ensureTemporariesCanBeMade();

  const auto custom = dos::open(kCustomAnsi, kSharedReadMode);
  if (custom.ok()) {
    dos::ioCheck(dos::close(custom.value));
    state.customScreen = true;
  } else {
    platform::console::putLine(
        "\xfe File 'CUSTOM.ANS' is not found... Using Internal Design.. Hmpf");
    state.customScreen = false;
  }
  platform::console::putLine("\xfe All Necessary Files Present...");
}

}  // namespace wall
