#include "door/core/drop_files.h"

#include <array>
#include <span>
#include <vector>

#include "door/core/door32_sys.h"
#include "door/core/door_sys.h"
#include "door/core/drop_line.h"
#include "door/core/drop_text.h"
#include "door/core/line_connector.h"
#include "door/core/startup_report.h"
#include "door/files/file_services.h"
#include "door/session/door_session.h"
#include "door/session/time.h"
#include "platform/dos/environment.h"
#include "platform/dos/files.h"
#include "platform/dos/path_resolver.h"
#include "platform/dos/process.h"
#include "platform/dos/replace_file.h"

namespace door::core {
namespace dos = platform::dos;
using session::DoorSession;
using session::DropFormat;
using session::DropRecord;
using session::session;
using session::takeStartTime;
using session::timeLeft;

namespace {

constexpr std::uint8_t kTextReadMode = dos::kAccessRead | dos::kShareDenyWrite;
// A drop file named on the command line that is not there.
constexpr std::uint8_t kExitNoDropFile = 2;
// A text drop file that cannot be used ends the door as a board's drop
// file too short to read does.
constexpr std::uint8_t kExitBadDropFile = dos::kDiskReadError;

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
  if (!files::fileExists(name)) return false;
  dos::RecordFile file(name, N);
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

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The last component of a DOS or host name, upper-cased.
std::string baseName(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/:");
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  for (char& c : base) c = upper(c);
  return base;
}

struct DropChoice {
  std::string name;
  DropFormat format = DropFormat::kBoard;
};

DropFormat formatOfName(std::string_view name) {
  const std::string base = baseName(name);
  if (base == kDoor32SysName) return DropFormat::kDoor32Sys;
  if (base == kDoorSysName) return DropFormat::kDoorSys;
  return DropFormat::kBoard;
}

// The drop file named with --drop (or DOOR_DROP), which must exist; else
// the first of PCEDOOR.DA<n>, DOOR32.SYS and DOOR.SYS in the drop
// directory.
std::optional<DropChoice> locateDropFile() {
  const DoorSession& s = session();
  if (const auto named = platform::dos::environment("DOOR_DROP"); named && !named->empty()) {
    if (!files::fileExists(*named)) {
      reportDropFileError("drop file " + *named + " not found", kExitNoDropFile);
    }
    return DropChoice{*named, formatOfName(*named)};
  }
  const std::array<DropChoice, 3> candidates{{
      {dropFileName(), DropFormat::kBoard},
      {std::string(s.dropDir.view()) + std::string(kDoor32SysName), DropFormat::kDoor32Sys},
      {std::string(s.dropDir.view()) + std::string(kDoorSysName), DropFormat::kDoorSys},
  }};
  for (const DropChoice& c : candidates) {
    if (files::fileExists(c.name)) return c;
  }
  return std::nullopt;
}

// The whole of a text drop file, opened as the board's record is (deny
// write, a few immediate attempts); nothing when it stays locked. At most
// one byte more than a drop file may hold is read, so that the parser sees
// a file that is too large.
std::optional<std::vector<std::uint8_t>> readTextFile(const std::string& name) {
  files::setShareMode(files::OthersRead::kAllow, files::OthersWrite::kDeny);
  dos::Result<dos::Handle> opened;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    opened = dos::open(name, kTextReadMode);
    if (opened.ok()) break;
  }
  if (!opened.ok()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 4096> chunk{};
  while (bytes.size() <= kMaxDropTextBytes) {
    const auto got = dos::read(opened.value, chunk);
    if (!got.ok()) {
      dos::close(opened.value);
      dos::runtimeError(got.error);
    }
    if (got.value == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got.value);
  }
  dos::ioCheck(dos::close(opened.value));
  return bytes;
}

// The name a message gives a file: its host path when it can be found.
std::string shownName(const std::string& name) {
  const dos::Result<std::string> path = dos::resolveExisting(name);
  return path.ok() ? path.value : name;
}

bool loadDoor32Sys(DoorSession& s, const std::string& name) {
  const auto bytes = readTextFile(name);
  if (!bytes) return false;
  const Door32SysResult parsed = parseDoor32Sys(*bytes, shownName(name));
  if (!parsed.drop) reportDropFileError(parsed.error, kExitBadDropFile);
  fillDropRecord(*parsed.drop, s.drop);
  s.nodeNumber = parsed.drop->node;
  if (parsed.drop->commType != Door32Sys::CommType::kLocal) {
    s.callerHandle = parsed.drop->handle.value_or(-1);
    s.callerHandleText = parsed.drop->handleText;
    s.callerTelnet = parsed.drop->commType == Door32Sys::CommType::kTelnet;
  }
  return true;
}

bool loadDoorSys(DoorSession& s, const std::string& name) {
  const auto bytes = readTextFile(name);
  if (!bytes) return false;
  const DoorSysResult parsed = parseDoorSys(*bytes, shownName(name));
  if (!parsed.drop) reportDropFileError(parsed.error, kExitBadDropFile);
  fillDropRecord(*parsed.drop, s.drop);
  s.nodeNumber = parsed.drop->node;
  return true;
}

void saveDoorSys(const DoorSession& s) {
  auto bytes = readTextFile(s.dropPath);
  // Gone or held at the end: the write below reports it.
  if (!bytes) bytes.emplace();
  std::optional<std::uint16_t> security;
  const DoorSysResult before = parseDoorSys(*bytes, s.dropPath);
  if (before.drop && before.drop->securityLevel != s.drop.accessLevel()) {
    security = s.drop.accessLevel();
  }
  // The board reads the caller's record back from it: replaced whole, so
  // that a kill or a full disk leaves the old one rather than none.
  dos::ioCheck(dos::replaceFile(s.dropPath, updateDoorSys(*bytes, s.drop.minutesLeft(), security)));
}

}  // namespace

std::string dropFileName() {
  return nodeFileName(session().dropDir, kDropStem);
}

std::string configFileName() {
  return nodeFileName(session().configDir, kConfigStem);
}

bool openRecordFile(dos::RecordFile& file) {
  files::setShareMode(files::OthersRead::kAllow, files::OthersWrite::kDeny);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (file.reset() == dos::kOk) return true;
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
  const std::optional<DropChoice> choice = locateDropFile();
  if (!choice) return;
  bool loaded = false;
  switch (choice->format) {
    case DropFormat::kBoard:
      loaded = loadFirstRecord(choice->name, "a drop file", s.drop.image());
      break;
    case DropFormat::kDoor32Sys:
      loaded = loadDoor32Sys(s, choice->name);
      break;
    case DropFormat::kDoorSys:
      loaded = loadDoorSys(s, choice->name);
      break;
  }
  if (!loaded) return;
  s.dropFormat = choice->format;
  s.dropPath = choice->name;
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
  switch (s.dropFormat) {
    case DropFormat::kDoor32Sys:
      return;  // the format has no field the board reads back
    case DropFormat::kDoorSys:
      saveDoorSys(s);
      return;
    case DropFormat::kBoard:
      break;
  }
  dos::RecordFile file(s.dropPath.empty() ? dropFileName() : s.dropPath, DropRecord::kSize);
  // Not checked: when every attempt failed the write below fails, and its
  // I/O error ends the program.
  openRecordFile(file);
  dos::ioCheck(file.write(std::span<const std::uint8_t>(s.drop.image())));
  dos::ioCheck(file.close());
}

void connectInheritedLine() {
  const DoorSession& s = session();
  // A line the sysop set for COM1 wins over the board's handle, which is
  // then not looked at: a board that connects the door to a port of its
  // own writes -1 there.
  if (const auto given = platform::dos::environment("DOOR_COM1"); given && !given->empty()) {
    return;
  }
  const std::string where = shownName(s.dropPath) + " line 2";
  if (s.callerHandle < 0) {
    reportDropFileError(where + " (comm or socket handle): \"" + s.callerHandleText +
                            "\" names no descriptor, and COM1 has no line of its own"
                            " (DOOR_COM1 or --com1=)",
                        kExitBadDropFile);
  }
  // Checked at start-up, before anything was shown.
  const auto words = parseDropLineWords(
      platform::dos::environment("DOOR_DROP_LINE").value_or(""), nullptr);
  const std::string line =
      handedOverLine(s.callerHandle, s.callerTelnet, words.value_or(DropLineWords{}));
  connectCallerLine(0, line, where + " (" + line + ")");
}

}  // namespace door::core
