// The board's drop and configuration files as the door reads them: any
// bytes, any length. Loading never reads outside the images, a file
// shorter than a record ends the program with the read error, and the
// written-back drop file differs from the one read only in minutesLeft,
// with a longer file's tail left as it was.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/core/door_session.h"
#include "door/core/drop_files.h"
#include "platform/dos/process.h"
#include "platform/dos/record_file.h"

namespace {

namespace dos = platform::dos;
using door::core::DropRecord;

// A trivially destructible name, still there when the exit handler runs.
char boardDirName[4096];

void removeBoardDir() {
  std::error_code ignored;
  std::filesystem::remove_all(boardDirName, ignored);
}

std::filesystem::path boardDir() {
  if (boardDirName[0] == '\0') {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "korvali-fuzz-XXXXXX").string();
    if (pattern.size() >= sizeof boardDirName) abort();
    std::memcpy(boardDirName, pattern.c_str(), pattern.size() + 1);
    if (mkdtemp(boardDirName) == nullptr) abort();
    // libFuzzer ends its runs with exit(): nothing is left behind then.
    std::atexit(removeBoardDir);
  }
  return boardDirName;
}

void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads every decoded field, so that the sanitizers see each access.
std::size_t touchFields(const door::core::DoorSession& s) {
  const DropRecord& d = s.drop;
  std::size_t sum = d.userName().size() + d.userSecondName().size() + d.userComment().size() +
                    d.lastTime().size() + d.lastDate().size() + d.firstDate().size() +
                    d.birthDate().size();
  sum += d.accessLevel() + d.conferenceFlags() + d.screenLines() + d.comPort();
  sum += static_cast<std::size_t>(d.uploadBytes()) + static_cast<std::size_t>(d.baudRate());
  const door::core::BbsConfig& c = s.config;
  sum += c.screensDir().size() + c.themeColour1().size() + c.themeColour4().size() +
         c.chatSysopColour().size() + c.chatUserColour().size() + c.portIrq() + c.portBase();
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte says how the rest splits between the two files (low
  // bits) and whether the configuration's bytes are repeated up to a whole
  // record (high bit), as inputs are shorter than one.
  if (size < 1) return 0;
  const std::size_t dropSize = std::min<std::size_t>(size - 1, std::size_t{data[0] & 0x7Fu} * 8);
  const std::uint8_t* drop = data + 1;
  std::vector<std::uint8_t> config(drop + dropSize, data + size);
  if ((data[0] & 0x80) != 0 && !config.empty()) {
    const std::size_t given = config.size();
    while (config.size() < door::core::BbsConfig::kSize)
      config.push_back(config[config.size() % given]);
  }

  const std::filesystem::path dropPath = boardDir() / "PCEDOOR.DA0";
  const std::filesystem::path configPath = boardDir() / "EXPRESS.CF0";
  writeFile(dropPath, drop, dropSize);
  writeFile(configPath, config.data(), config.size());

  door::core::resetSession();
  dos::resetProcess();
  dos::setExitThrows(true);
  door::core::DoorSession& s = door::core::session();
  s.dropDir = (boardDir().string() + "/").c_str();
  s.configDir = s.dropDir;

  bool ended = false;
  try {
    door::core::loadConfigFile();
    door::core::loadDropFile();
  } catch (const dos::ProgramExit& e) {
    ended = true;
    if (e.code != dos::kDiskReadError) abort();
  }
  if (!ended) {
    volatile std::size_t sink = touchFields(s);
    (void)sink;
    if (s.dropLoaded) {
      const std::string before = readFile(dropPath);
      door::core::saveDropFile();
      std::string after = readFile(dropPath);
      if (after.size() != before.size()) abort();
      // Only minutesLeft may differ.
      for (std::size_t i = DropRecord::kMinutesLeft; i < DropRecord::kMinutesLeft + 2; ++i)
        after[i] = before[i];
      if (after != before) abort();
    }
  }
  dos::resetFiles();
  dos::setDefaultOpenMode(2);
  return 0;
}
