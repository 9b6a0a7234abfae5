#include "door/core/drop_files.h"

#include <span>

#include "door/core/door_session.h"
#include "door/core/time.h"
#include "door/screen/file_services.h"
#include "platform/dos/path_resolver.h"
#include "platform/dos/process.h"

namespace door::core {
namespace {

std::string nodeFileName(std::string_view dir, std::string_view stem) {
  std::string name(dir);
  name += stem;
  name += session().nodeDigit;
  return name;
}

// Reads the first record of an existing file into image; false when the
// file is missing or stays locked. A failed read or close ends the program;
// a file shorter than one record is named in the report.
template <std::size_t N>
bool loadFirstRecord(const std::string& name, std::string_view kind,
                     std::array<std::uint8_t, N>& image) {
  if (!screen::fileExists(name)) return false;
  platform::dos::RecordFile file(name, N);
  if (!openRecordFile(file)) return false;
  if (const platform::dos::ErrorCode error = file.read(std::span<std::uint8_t>(image));
      error == platform::dos::kDiskReadError) {
    const platform::dos::Result<std::string> path = platform::dos::resolveExisting(name);
    platform::dos::runtimeError(error, (path.ok() ? path.value : name) + " is too short for " +
                                           std::string(kind) + " of " + std::to_string(N) +
                                           " bytes");
  } else {
    platform::dos::ioCheck(error);
  }
  platform::dos::ioCheck(file.close());
  return true;
}

}  // namespace

std::string dropFileName() {
  return nodeFileName(session().dropDir, kDropStem);
}

std::string configFileName() {
  return nodeFileName(session().configDir, kConfigStem);
}

bool openRecordFile(platform::dos::RecordFile& file) {
  screen::setShareMode(screen::OthersRead::Allow, screen::OthersWrite::Deny);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (file.reset() == platform::dos::kOk) return true;
  }
  return false;
}

void loadConfigFile() {
  DoorSession& s = session();
  if (loadFirstRecord(configFileName(), "a board configuration", s.config.image())) {
    s.configLoaded = true;
  }
}

void loadDropFile() {
  DoorSession& s = session();
  if (!loadFirstRecord(dropFileName(), "a drop file", s.drop.image())) return;
  s.ansiEnabled = s.drop.ansiFlag();
  s.localMode = s.drop.localFlag();
  s.timeLimit = s.drop.minutesLeft();
  s.timeTracking = true;
  takeStartTime();
  s.dropLoaded = true;
}

void saveDropFile() {
  DoorSession& s = session();
  if (s.timeTracking) s.drop.setMinutesLeft(timeLeft());
  platform::dos::RecordFile file(dropFileName(), DropRecord::kSize);
  // Not checked: when every attempt failed the write below fails, and its
  // I/O error ends the program.
  openRecordFile(file);
  platform::dos::ioCheck(file.write(std::span<const std::uint8_t>(s.drop.image())));
  platform::dos::ioCheck(file.close());
}

}  // namespace door::core
