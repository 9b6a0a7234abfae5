#pragma once
// Start-up in a test: a fresh session, process, files and console, the
// test clock at 10:00, exits that throw, and a temporary board directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/core/start_door.h"
#include "door/session/door_session.h"
#include "door/session/drop_record.h"
#include "platform/console/text_console.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "platform/dos/record_file.h"
#include "platform/hw/clock.h"
#include "support/temp_dir.h"

namespace door::core::testing {

namespace dos = platform::dos;
namespace console = platform::console;

using test_support::TempDir;

inline std::string toString(const session::DropRecord& r) {
  return {r.image().begin(), r.image().end()};
}
inline std::string toString(const session::BbsConfig& c) {
  return {c.image().begin(), c.image().end()};
}

inline session::DropRecord localCaller(std::int16_t minutes) {
  session::DropRecord r;
  r.setUserName("Ann");
  r.setMinutesLeft(minutes);
  r.setAnsiFlag(true);
  r.setLocalFlag(true);
  r.setComPort(1);
  // Bytes the door never interprets must come back as they were.
  r.image()[100] = 0x5A;
  r.image()[700] = 0xC3;
  return r;
}

inline session::BbsConfig boardConfig() {
  session::BbsConfig c;
  c.setThemeColour1("\x1b[0;31m");
  c.setChatUserColour("\x1b[0;32m");
  return c;
}

class StartDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    session::resetSession();
    dos::resetProcess();
    dos::resetFiles();
    dos::setExitThrows(true);
    dos::setDefaultOpenMode(2);
    console::reset();
    console::setDirectVideo(true);
    platform::hw::useTestClock({.year = 2024, .month = 5, .day = 6, .hour = 10, .minute = 0});
    ::unsetenv("PCEXPRESS");
  }
  void TearDown() override {
    ::unsetenv("PCEXPRESS");
    dos::setExitThrows(false);
    dos::resetProcess();
    dos::resetFiles();
    platform::hw::useHostClock();
    session::resetSession();
  }

  void useBoard(const std::filesystem::path& dir) { ::setenv("PCEXPRESS", dir.c_str(), 1); }

  void start(std::vector<std::string> words = {}) {
    words.insert(words.begin(), "korvali");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    dos::setArguments(static_cast<int>(argv.size()), argv.data());
    startDoor();
  }

  // Runs startDoor where it is expected to end the program.
  int startAndExit(std::vector<std::string> words) {
    try {
      start(std::move(words));
    } catch (const dos::ProgramExit& e) {
      return e.code;
    }
    ADD_FAILURE() << "startDoor returned";
    return -1;
  }

  // Ends the program the way the wall does.
  int endProgram(std::uint8_t code = 0) {
    try {
      dos::exitProgram(code);
    } catch (const dos::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  TempDir board;
};

}  // namespace door::core::testing
