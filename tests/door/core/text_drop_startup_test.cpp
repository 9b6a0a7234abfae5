// Start-up and shutdown with DOOR32.SYS and DOOR.SYS: which drop file is
// found, what is refused, and what is written back.

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/dos_environment.h"
#include "door/core/start_fixture.h"
#include "platform/host/settings.h"

namespace door::core::testing {
using session::DropFormat;
using session::resetSession;
using session::session;

namespace {

// Every line gets its CR LF, the last one included, so the result can be compared byte for byte
// with the file read back.
std::string lines(const std::vector<std::string>& l) {
  std::string text;
  for (const std::string& s : l) {
    text += s;
    text += "\r\n";
  }
  return text;
}

std::string localDoor32(std::string_view alias, int node) {
  return lines({"0", "0", "0", "Board 1.0", "3", "Ann Example", std::string(alias), "20", "30", "1",
                std::to_string(node)});
}

std::vector<std::string> localDoorSysLines() {
  std::vector<std::string> l(52, "");
  l[0] = "COM0:";
  l[1] = "0";
  l[3] = "23";
  l[4] = "0";
  l[9] = "Bob Example";
  l[10] = "Here";
  l[14] = "50";
  l[15] = "9";
  l[17] = "1200";
  l[18] = "20";
  l[19] = "NG";
  l[20] = "25";
  return l;
}

// The console's text with the rows run together, so that a long line
// reads whole.
std::string consoleText() {
  std::string text = console::snapshotText();
  std::erase(text, '\n');
  return text;
}

class TextDropStart : public StartDoor {
 protected:
  // The long options outlive the door, so they are reset here or the next test would start with
  // this one's --drop.
  void TearDown() override {
    platform::host::resetSettings();
    StartDoor::TearDown();
  }
  // The options are stored and the environment filled before the door starts, because the start
  // looks for its drop file at once. The words are moved only in the last step, after their other
  // use.
  void startWith(std::vector<std::string> words) {
    platform::host::setLongOptions(words);
    app::fillDosEnvironment();
    start(std::move(words));
  }
  int startWithAndExit(std::vector<std::string> words) {
    platform::host::setLongOptions(words);
    app::fillDosEnvironment();
    return startAndExit(std::move(words));
  }
};

// Files pile up in one directory and each start adds one that ranks higher: DOOR32.SYS beats
// DOOR.SYS, and PCEDOOR.DA0 beats both. The session and process are reset between starts, so no
// value can be left over from the start before.
TEST_F(TextDropStart, DropDirectoryIsSearchedInOrder) {
  board.write("door.sys", lines(localDoorSysLines()));
  useBoard(board.path());
  start();
  EXPECT_EQ(session().dropFormat, DropFormat::kDoorSys);
  EXPECT_EQ(session().drop.userName().view(), "Bob Example");
  EXPECT_EQ(session().nodeNumber, 23u);

  resetSession();
  dos::resetProcess();
  board.write("Door32.Sys", localDoor32("annie", 12));
  start();
  EXPECT_EQ(session().dropFormat, DropFormat::kDoor32Sys);
  EXPECT_EQ(session().drop.userName().view(), "annie");
  EXPECT_EQ(session().nodeNumber, 12u);

  resetSession();
  dos::resetProcess();
  board.write("PCEDOOR.DA0", toString(localCaller(40)));
  start();
  EXPECT_EQ(session().dropFormat, DropFormat::kBoard);
  EXPECT_EQ(session().drop.userName().view(), "Ann");
}

// PCEDOOR.DA0 would win a directory search, so getting annie and node 12 shows that the named file
// was taken without one.
TEST_F(TextDropStart, DropNamedOnTheCommandLineWins) {
  board.write("PCEDOOR.DA0", toString(localCaller(40)));
  std::filesystem::create_directory(board / "node12");
  board.write("node12/DOOR32.SYS", localDoor32("annie", 12));
  useBoard(board.path());
  startWith({"--drop=" + (board / "node12" / "DOOR32.SYS").string()});
  EXPECT_TRUE(session().dropLoaded);
  EXPECT_EQ(session().drop.userName().view(), "annie");
  EXPECT_EQ(session().nodeNumber, 12u);
  EXPECT_EQ(session().timeLimit, 30);
  EXPECT_TRUE(session().ansiEnabled);
  EXPECT_TRUE(session().localMode);
}

TEST_F(TextDropStart, AMissingOrBrokenDropFileEndsTheDoorNamingIt) {
  useBoard(board.path());
  const std::string missing = (board / "DOOR32.SYS").string();
  EXPECT_EQ(startWithAndExit({"--drop=" + missing}), 2);
  EXPECT_NE(consoleText().find("drop file " + missing + " not found"), std::string::npos);

  resetSession();
  dos::resetProcess();
  // Clears the first message, so that the search below can only match the second start's text.
  console::reset();
  board.write("DOOR32.SYS", "0\r\n0\r\n");
  EXPECT_EQ(startWithAndExit({}), dos::kDiskReadError);
  EXPECT_FALSE(session().dropLoaded);
  // Named by its host path, as the sysop finds it.
  EXPECT_NE(consoleText().find((board / "DOOR32.SYS").string() +
                               " has 2 lines; missing lines 3 (baud rate)"),
            std::string::npos)
      << consoleText();
}

TEST_F(TextDropStart, DoorSysGetsTheTimeLeftAndTheSysopsSecurityBack) {
  board.write("DOOR.SYS", lines(localDoorSysLines()));
  useBoard(board.path());
  start();
  session().drop.setAccessLevel(55);
  // Whole clock minutes are charged: 10:00 to 10:07 is 7, and 20 - 7 leaves 13. The seconds line
  // follows from that, 13 * 60 = 780, not 1200 - 430 = 770.
  platform::hw::advanceTestClock(7 * 60 * 1000 + 10 * 1000);  // 10:07:10
  EXPECT_EQ(endProgram(), 0);
  auto expected = localDoorSysLines();
  expected[14] = "55";
  expected[17] = "780";
  expected[18] = "13";
  EXPECT_EQ(board.read("DOOR.SYS"), lines(expected));
}

// The board reads the caller's record back from DOOR.SYS: a write-back
// the disk cannot take (here the host's file-size limit, which fails a
// write as a full disk does) leaves the old file whole and says why.
TEST_F(TextDropStart, DoorSysTheDiskCannotTakeStaysAsItWas) {
  const std::string before = lines(localDoorSysLines());
  board.write("DOOR.SYS", before);
  useBoard(board.path());
  start();
  platform::hw::advanceTestClock(3 * 60 * 1000);
  // By default SIGXFSZ kills the process. When it is ignored, the write over the limit fails with
  // an error the door can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small = limit;
  // Only the soft limit is lowered, so it can be raised again without privileges. The 52 line ends
  // alone take 104 bytes, well over 16.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The code is kept and checked later, so that the limit and the signal handler are restored
  // before a failing check has anything to write.
  const int code = endProgram();
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(code, dos::kDiskFull);
  EXPECT_EQ(board.read("DOOR.SYS"), before);
  EXPECT_NE(consoleText().find("Runtime error 39"), std::string::npos) << consoleText();
  EXPECT_NE(consoleText().find((board / "DOOR.SYS").string() +
                               "): File too large; the old file is kept"),
            std::string::npos)
      << consoleText();
}

TEST_F(TextDropStart, Door32SysIsNotWrittenBack) {
  const std::string text = localDoor32("annie", 3);
  board.write("DOOR32.SYS", text);
  useBoard(board.path());
  start();
  platform::hw::advanceTestClock(5 * 60 * 1000);
  EXPECT_EQ(endProgram(), 0);
  EXPECT_EQ(board.read("DOOR32.SYS"), text);
}

}  // namespace
}  // namespace door::core::testing
