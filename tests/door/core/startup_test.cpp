// Start-up and shutdown of the door runtime against real files in a
// temporary board directory, in local mode.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/bios/video.h"
#include "start_fixture.h"

namespace door::core {
using session::DoorSession;
using session::DropRecord;
using session::resetSession;
using session::session;

namespace {

using namespace door::core::testing;

// Calls startDoor inside the test process with a command line and board files prepared beforehand,
// then checks the session it fills, the console and the exit code. Files, PCEXPRESS and preset
// session values have to be in place before start(). endProgram() then raises the exit that runs
// the shutdown handlers, while startAndExit() catches the exit of a start that fails or shows the
// help. Session and process state are global, so a test that starts more than once resets them
// itself in between. Elapsed time comes from advancing the test clock, which begins at 10:00.
TEST_F(StartDoor, NoFilesMeansLocalWithTheDoorsOwnColours) {
  useBoard(board.path());
  start();
  const DoorSession& s = session();
  EXPECT_FALSE(s.dropLoaded);
  EXPECT_FALSE(s.configLoaded);
  EXPECT_TRUE(s.localMode);
  EXPECT_FALSE(s.carrierCheck);
  EXPECT_FALSE(s.timeTracking);
  // A backslash is appended to the host path, and with no /P given the configuration directory is
  // the same one.
  EXPECT_EQ(s.dropDir.str(), board.path().string() + "\\");
  EXPECT_EQ(s.configDir, s.dropDir);
  // No configuration was loaded, so the door's own colours fill the four theme and two chat
  // fields. The screens directory and port base get no such fallback and stay empty and zero.
  EXPECT_EQ(s.config.themeColour1().str(), "\x1b[0;37m");
  EXPECT_EQ(s.config.themeColour2().str(), "\x1b[0;1;34m");
  EXPECT_EQ(s.config.themeColour3().str(), "\x1b[0;1;37m");
  EXPECT_EQ(s.config.themeColour4().str(), "\x1b[0;34m");
  EXPECT_EQ(s.config.chatSysopColour().str(), "\x1b[0;1;33m");
  EXPECT_EQ(s.config.chatUserColour().str(), "\x1b[0;1;36m");
  EXPECT_EQ(s.config.screensDir().str(), "");
  EXPECT_EQ(s.config.portBase(), 0);

  // Nothing to write back: no drop file appears.
  EXPECT_EQ(endProgram(), 0);
  EXPECT_FALSE(board.exists("PCEDOOR.DA0"));
}

TEST_F(StartDoor, WithoutPcexpressBothFilesComeFromTheCurrentDirectory) {
  board.write("PCEDOOR.DA0", toString(localCaller(40)));
  board.write("EXPRESS.CF0", toString(boardConfig()));
  // The current directory belongs to the whole test process, so it is changed only around start()
  // and put back before the checks.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(board.path());
  start();
  std::filesystem::current_path(before);
  EXPECT_TRUE(session().dropLoaded);
  EXPECT_TRUE(session().configLoaded);
  // An unset directory stays empty; a lone backslash here would no longer mean the current
  // directory.
  EXPECT_EQ(session().dropDir.str(), "");
}

TEST_F(StartDoor, LoadsBothFilesOfTheNode) {
  board.write("PCEDOOR.DA7", toString(localCaller(40)));
  board.write("EXPRESS.CF7", toString(boardConfig()));
  // A decoy for node 0 with 5 minutes: were it loaded instead of node 7's file, timeLimit below
  // would be 5 rather than 40.
  board.write("PCEDOOR.DA0", toString(localCaller(5)));
  useBoard(board.path());
  start({"-n:7"});
  const DoorSession& s = session();
  EXPECT_EQ(s.nodeDigit, '7');
  EXPECT_TRUE(s.dropLoaded);
  EXPECT_TRUE(s.configLoaded);
  EXPECT_EQ(s.drop.userName().str(), "Ann");
  EXPECT_TRUE(s.ansiEnabled);
  EXPECT_TRUE(s.localMode);
  EXPECT_FALSE(s.carrierCheck);
  EXPECT_TRUE(s.timeTracking);
  EXPECT_EQ(s.timeLimit, 40);
  EXPECT_EQ(s.startHour, 10);
  EXPECT_EQ(s.startMinute, 0);
  // The board's colours are kept, not replaced by the fallbacks.
  EXPECT_EQ(s.config.themeColour1().str(), "\x1b[0;31m");
  // boardConfig() leaves the second theme colour empty and it stays so: the fallbacks depend on
  // whether a file was loaded, not on single empty fields.
  EXPECT_EQ(s.config.themeColour2().str(), "");
}

TEST_F(StartDoor, DropFileDirectoryFromSwitchP) {
  TempDir drops;
  drops.write("PCEDOOR.DA0", toString(localCaller(40)));
  board.write("EXPRESS.CF0", toString(boardConfig()));
  useBoard(board.path());
  // /P moves only the drop file lookup; the configuration still comes from PCEXPRESS. Neither
  // directory holds the other's file, so a mix-up would leave one of the loaded flags false.
  start({"/P:" + drops.path().string()});
  EXPECT_EQ(session().dropDir.str(), drops.path().string() + "\\");
  EXPECT_EQ(session().configDir.str(), board.path().string() + "\\");
  EXPECT_TRUE(session().dropLoaded);
  EXPECT_TRUE(session().configLoaded);
}

TEST_F(StartDoor, RemoteDropWithoutConfigRunsLocally) {
  DropRecord remote = localCaller(40);
  // The record asks for a remote call, yet without EXPRESS.CF0 the door falls back to local mode
  // and so watches no carrier.
  remote.setLocalFlag(false);
  board.write("PCEDOOR.DA0", toString(remote));
  useBoard(board.path());
  start();
  EXPECT_TRUE(session().dropLoaded);
  EXPECT_FALSE(session().configLoaded);
  EXPECT_TRUE(session().localMode);
  EXPECT_FALSE(session().carrierCheck);
}

TEST_F(StartDoor, SecondPassSwitchesOverrideTheDropFile) {
  board.write("PCEDOOR.DA0", toString(localCaller(90)));
  board.write("EXPRESS.CF0", toString(boardConfig()));
  useBoard(board.path());
  // /A, /D and /T contradict what is already set: ANSI on and 90 minutes in the record, direct
  // video on from the fixture. The first and last can win only if applied after the drop file is
  // loaded. The --com1 setting among them must not count as a bad argument.
  start({"/A", "/Q", "/D", "/T:30", "--com1=stdio"});
  const DoorSession& s = session();
  EXPECT_FALSE(s.ansiEnabled);
  EXPECT_TRUE(s.quietMode);
  EXPECT_FALSE(console::directVideo());
  EXPECT_EQ(s.timeLimit, 30);
  EXPECT_TRUE(s.timeTracking);
}

TEST_F(StartDoor, MonochromeScreenAdaptsTheBar) {
  // The mode has to be set before start(), which picks the bar colours by it: background 0 here
  // instead of the 1 kept on a colour screen.
  platform::bios::setVideoMode(platform::bios::kModeMono80);
  start();
  EXPECT_TRUE(session().monochrome);
  EXPECT_EQ(session().savedVideoMode, platform::bios::kModeMono80);
  EXPECT_EQ(session().barBackground, 0);
  EXPECT_EQ(session().barTextColour, 7);
  EXPECT_EQ(session().barHighlightColour, 15);
}

TEST_F(StartDoor, MonochromeWithALightGreyBarKeepsItsBackground) {
  platform::bios::setVideoMode(platform::bios::kModeMono80);
  // Preset before start(), which must not overwrite it. Text in colour 7 would vanish on
  // background 7, so text and highlight both become 0.
  session().barBackground = 7;
  start();
  EXPECT_EQ(session().barBackground, 7);
  EXPECT_EQ(session().barTextColour, 0);
  EXPECT_EQ(session().barHighlightColour, 0);
}

TEST_F(StartDoor, ColourScreenKeepsTheBarColours) {
  start();
  EXPECT_FALSE(session().monochrome);
  EXPECT_EQ(session().barBackground, 1);
  EXPECT_EQ(session().barTextColour, 7);
  EXPECT_EQ(session().barHighlightColour, 15);
}

TEST_F(StartDoor, HelpScreenEndsWithZero) {
  // Words are taken from left to right: the help ends the program before the bad X is reached,
  // whereas X ahead of /? gives 2 in the next test.
  EXPECT_EQ(startAndExit({"/X", "-?", "X"}), 0);
  const std::string screen = console::snapshotText();
  EXPECT_NE(
      screen.find(" Valid Command Line Switches For All Doors Written With DoRVaN Version 2.2"),
      std::string::npos);
  EXPECT_NE(screen.find(" -?  This Help Screen switch"), std::string::npos);
}

TEST_F(StartDoor, CommandLineErrorsEndBeforeTheExitHandler) {
  const DropRecord drop = localCaller(40);
  board.write("PCEDOOR.DA0", toString(drop));
  useBoard(board.path());
  const auto dropPath = board / "PCEDOOR.DA0";
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(dropPath, old);

  console::setTextAttribute(0x1E);
  // The value of /T is judged in the second pass, after the files are loaded, which is why
  // dropLoaded is true below. The exit still comes before the door's shutdown handler is in place,
  // so nothing is written.
  EXPECT_EQ(startAndExit({"/T:abc"}), 3);
  const std::string screen = console::snapshotText();
  EXPECT_NE(screen.find("Abnormal Termination Of Program:"), std::string::npos);
  EXPECT_NE(screen.find("ERROR #3, Invalid or missing value in /T:n. 'n' should be a number."),
            std::string::npos);
  EXPECT_NE(screen.find("Use /? Or -? For Help With Command Line Switches..."), std::string::npos);
  // The drop file was read but not written back.
  EXPECT_TRUE(session().dropLoaded);
  EXPECT_EQ(std::filesystem::last_write_time(dropPath), old);

  // The first pass fails before anything is loaded.
  resetSession();
  // Without these resets dropLoaded would still be true from the start before, and the check after
  // the next one would say nothing.
  dos::resetProcess();
  EXPECT_EQ(startAndExit({"X", "/?"}), 2);
  EXPECT_FALSE(session().dropLoaded);
  resetSession();
  dos::resetProcess();
  EXPECT_EQ(startAndExit({"/Nx"}), 4);
  EXPECT_EQ(std::filesystem::last_write_time(dropPath), old);
}

TEST_F(StartDoor, ShutdownWritesTheTimeLeftAndRestoresTheScreen) {
  DropRecord drop = localCaller(40);
  // The tail lies behind the fixed-size record. Shutdown has to replace the record's bytes at the
  // front and neither cut nor shift what follows.
  std::string file = toString(drop) + "board's own tail";
  board.write("PCEDOOR.DA0", file);
  board.write("EXPRESS.CF0", toString(boardConfig()));
  useBoard(board.path());
  console::setTextAttribute(0x1E);

  // Something installed before the door (the port layer's handler) runs
  // after the door's shutdown.
  std::string seenByEarlierHandler;
  // Exit handlers run last installed first. This one goes in before start(), so it runs after the
  // door's own and must already see the updated file.
  dos::installExitHandler([&] { seenByEarlierHandler = board.read("PCEDOOR.DA0"); });
  start();

  // The door runs: open mode, attribute and lines change.
  EXPECT_EQ(dos::defaultOpenMode(), 0x22);
  console::setTextAttribute(0x4F);
  platform::bios::loadFont8x8();
  // Had the font left 25 rows, the check for 25 after shutdown would prove nothing.
  ASSERT_GT(console::screenRows(), 25);
  // From 10:00:00 to 10:12:30 twelve full minutes count and the half is dropped, so 40 - 12 = 28
  // are left.
  platform::hw::advanceTestClock(12 * 60 * 1000 + 30 * 1000);  // 10:12:30

  EXPECT_EQ(endProgram(97), 97);
  drop.setMinutesLeft(28);
  const std::string expected = toString(drop) + "board's own tail";
  EXPECT_EQ(board.read("PCEDOOR.DA0"), expected);
  EXPECT_EQ(seenByEarlierHandler, expected);
  EXPECT_EQ(dos::defaultOpenMode(), 2);
  EXPECT_EQ(console::textAttribute(), 0x1E);
  EXPECT_EQ(console::screenRows(), 25);
  EXPECT_EQ(platform::bios::videoMode(), platform::bios::kModeColour80);
}

TEST_F(StartDoor, NoTimeTrackingLeavesMinutesLeftAlone) {
  // The drop file is written back whole, minutesLeft unchanged, when no
  // limit is in force; here the sysop's change to another field shows.
  DropRecord drop = localCaller(40);
  board.write("PCEDOOR.DA0", toString(drop));
  useBoard(board.path());
  start();
  // With tracking on, the five minutes below would store 35; with it off the record keeps 40.
  session().timeTracking = false;
  session().drop.setVipUser(true);
  platform::hw::advanceTestClock(5 * 60 * 1000);
  EXPECT_EQ(endProgram(), 0);
  drop.setVipUser(true);
  EXPECT_EQ(board.read("PCEDOOR.DA0"), toString(drop));
}

TEST_F(StartDoor, ShortDropFileEndsWithTheReadError) {
  // 100 bytes are fewer than the record holds, so the read comes up short. That ends the program
  // rather than counting as a missing file, and dropLoaded stays false.
  board.write("PCEDOOR.DA0", std::string(100, 'x'));
  useBoard(board.path());
  EXPECT_EQ(startAndExit({}), dos::kDiskReadError);
  EXPECT_FALSE(session().dropLoaded);
}

TEST_F(StartDoor, LockedDropFileCountsAsMissing) {
  board.write("PCEDOOR.DA0", toString(localCaller(40)));
  useBoard(board.path());
  // Another program holds it with deny-all sharing.
  const auto held =
      dos::open((board / "PCEDOOR.DA0").string(), dos::kAccessReadWrite | dos::kShareDenyAll);
  // The handle has to stay open until start() has returned, since closing it ends the lock. This
  // record is local anyway, so dropLoaded is the check that shows the file was passed over.
  ASSERT_TRUE(held.ok());
  start();
  EXPECT_FALSE(session().dropLoaded);
  EXPECT_TRUE(session().localMode);
  dos::close(held.value);
}

}  // namespace
}  // namespace door::core
