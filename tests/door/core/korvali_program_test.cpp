// The korvali program as a board runs it: switches, exit codes and the
// texts the sysop sees when the start fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door/session/drop_record.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using test_support::runProgram;
using test_support::TempDir;

// Starts the built korvali binary as a child process in a temporary board directory and judges it
// by its exit code, its output and the files it leaves behind. The fixture writes a control file
// and a drop file for a local caller with 30 minutes; a test that needs other conditions rewrites
// the drop file before it starts the program. The signal test spawns the child itself, since it
// has to act while the door is still waiting; the other tests go through run(), which hands back
// the finished result.
std::filesystem::path korvali() {
  return test_support::builtProgram("src/app/korvali");
}

class KorvaliProgram : public ::testing::Test {
 protected:
  KorvaliProgram() {
    board.write("KORVALI.CTL", "Color1=11\r\nColor2=08\r\nColor3=03\r\n");
    door::session::DropRecord drop;
    drop.setUserName("Sysop");
    drop.setLocalFlag(true);
    drop.setMinutesLeft(30);
    writeDrop(drop);
  }

  void writeDrop(const door::session::DropRecord& drop) {
    board.write("PCEDOOR.DA0", std::string(drop.image().begin(), drop.image().end()));
  }

  // PCEXPRESS and the working directory both point at the temporary board, so a file looked up by
  // either route is found there.
  test_support::ProgramResult run(const std::vector<std::string>& args,
                                  std::string_view keys = {}) {
    return runProgram(korvali(), args, {"PCEXPRESS=" + board.path().string()}, board.path(), keys);
  }

  TempDir board;
};

TEST_F(KorvaliProgram, HelpScreen) {
  for (const char* word : {"-?", "/?"}) {
    // /X comes first to show that another switch ahead of the help word does not keep the help
    // from ending the run with 0.
    const auto result = run({"/X", word});
    EXPECT_EQ(result.status.code, 0) << word;
    EXPECT_NE(result.out.find(
                  " Valid Command Line Switches For All Doors Written With DoRVaN Version 2.2\r\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(
        result.out.find(" -T  Time Limit Override switch\r\n -?  This Help Screen switch\r\n"),
        std::string::npos);
  }
}

TEST_F(KorvaliProgram, CommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string line;
  };
  // The exit code equals the number in the message. /T without a value is an unknown argument (2),
  // while /T:abc is recognised but has a bad value (3); -N without a digit gets its own error (4).
  const std::vector<Case> cases = {
      {{"X"}, 2, "ERROR #2, Unknown or incorrect argument on command line."},
      {{"/T"}, 2, "ERROR #2, Unknown or incorrect argument on command line."},
      {{"/T:abc"}, 3, "ERROR #3, Invalid or missing value in /T:n. 'n' should be a number."},
      {{"-N"}, 4, "ERROR #4, Invalid or missing value in /N:n. 'n' should be 0..9"},
  };
  const std::string drop = board.read("PCEDOOR.DA0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const auto result = run(c.args);
    EXPECT_EQ(result.status.code, c.code);
    EXPECT_NE(result.out.find("Abnormal Termination Of Program:\r\n" + c.line +
                              "\r\n\r\nUse /? Or -? For Help With Command Line Switches...\r\n"),
              std::string::npos)
        << result.out;
  }
  // The wall never ran, and the drop file was not written back.
  EXPECT_FALSE(board.exists("WALLREC.DAT"));
  EXPECT_EQ(board.read("PCEDOOR.DA0"), drop);
}

TEST_F(KorvaliProgram, LongOptionsAreNotSwitches) {
  const auto result = run({"--help"});
  EXPECT_EQ(result.status.code, 0);
  // rfind from position 0 matches only at the very start, so nothing may be printed ahead of the
  // usage text.
  EXPECT_EQ(result.out.rfind("Usage: korvali ", 0), 0u);
  for (const char* text :
       {"PCEXPRESS", "DOOR_DRIVE_", "DOOR_COM<n>", "-N<digit>", "listen:HOST:PORT"})
    EXPECT_NE(result.out.find(text), std::string::npos) << text;

  // A setting among the switches does not count as a bad argument.
  door::session::DropRecord drop;
  drop.setLocalFlag(true);
  // With no minutes left the door ends by itself with 97 instead of waiting for a key. That code
  // therefore shows that the setting and /N0 were both accepted; a rejected argument would give 2
  // or 4.
  drop.setMinutesLeft(0);
  writeDrop(drop);
  EXPECT_EQ(run({"--drive-c=/nowhere", "/N0"}).status.code, 97);
}

TEST_F(KorvaliProgram, NoTimeLeftEndsBeforeAnyKey) {
  door::session::DropRecord drop;
  drop.setUserName("Sysop");
  drop.setLocalFlag(true);
  drop.setMinutesLeft(0);
  writeDrop(drop);
  // The Y is ready on the input, so a door that asked first would have an answer to act on; 97
  // shows that the time check comes before.
  const auto result = run({}, "Y");
  EXPECT_EQ(result.status.code, 97) << result.out << result.err;
  // Written back with the time left, and no liner was taken.
  door::session::DropRecord back;
  const std::string bytes = board.read("PCEDOOR.DA0");
  // The copy below writes into the record's fixed image without a bound, so the sizes must match
  // first.
  ASSERT_EQ(bytes.size(), back.image().size());
  std::copy(bytes.begin(), bytes.end(), back.image().begin());
  EXPECT_LE(back.minutesLeft(), 0);
  EXPECT_EQ(board.read("WALLREC.DAT"), "");
}

// A board that hangs up (SIGHUP) or stops the door (SIGTERM) while it
// waits for the caller: the exit chain runs as for a lost carrier, and the
// board's log (stderr, with no console) says why.
TEST_F(KorvaliProgram, HangUpSignalsEndThroughTheExitChain) {
  for (const auto& [signal, said] : {std::pair{SIGHUP, "korvali: Ended by SIGHUP (exit code 99)\n"},
                                     std::pair{SIGTERM, "korvali: Ended by SIGTERM (exit code 99)\n"}}) {
    SCOPED_TRACE(signal);
    // This file serves as the start signal further down. One left over from the SIGHUP round would
    // end the polling at once, and SIGTERM could arrive before the door is ready.
    std::filesystem::remove(board / "WALLREC.DAT");
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    // Two days old, so that a write-back shows as a changed time even when the bytes come out the
    // same (30 minutes in, 30 out).
    std::filesystem::last_write_time(board / "PCEDOOR.DA0", old);
    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);
    test_support::SpawnOptions options;
    options.env = {"PCEXPRESS=" + board.path().string()};
    options.cwd = board.path();
    int log[2];
    ASSERT_EQ(::pipe(log), 0);
    // The test keeps the write end of the key pipe open until the door has ended; with it closed,
    // the door would read end of input rather than wait. Its own copy of the log's write end has
    // to be closed, or the read loop after the exit would never see the end.
    options.descriptors = {{0, keys[0]}, {2, log[1]}};
    test_support::ChildProcess door(korvali(), options);
    ::close(keys[0]);
    ::close(log[1]);
    // The wall's files exist once it has started; then it waits for a key.
    for (int i = 0; i < 500 && !board.exists("WALLREC.DAT"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The polling gives up after 500 x 10 ms, 5 seconds. This pause lets the door get from
    // creating the file to waiting for a key.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(door.pid(), signal);
    const test_support::ExitStatus status = door.wait(std::chrono::milliseconds(5000));
    ::close(keys[1]);
    std::string err;
    char chunk[4096];
    for (ssize_t got; (got = ::read(log[0], chunk, sizeof chunk)) > 0;) err.append(chunk, static_cast<std::size_t>(got));
    ::close(log[0]);
    EXPECT_EQ(status.code, 99);
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_NE(std::filesystem::last_write_time(board / "PCEDOOR.DA0"), old) << "not written back";
    door::session::DropRecord back;
    const std::string bytes = board.read("PCEDOOR.DA0");
    ASSERT_EQ(bytes.size(), back.image().size());
    std::copy(bytes.begin(), bytes.end(), back.image().begin());
    // Whole minutes are stored, so a short run that crosses into the next minute may leave 29
    // instead of 30.
    EXPECT_GE(back.minutesLeft(), 29);
    EXPECT_LE(back.minutesLeft(), 30);
  }
}

}  // namespace
