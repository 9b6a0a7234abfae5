#include "wall/check_files.h"

#include <array>
#include <string>

#include "platform/console/text_console.h"
#include "platform/dos/files.h"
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
