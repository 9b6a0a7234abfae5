// The Linux side of korvali's command line: long options, line settings and
// the board's files are checked before the door starts, and what is wrong
// is named.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using test_support::runProgram;
using test_support::TempDir;

std::filesystem::path korvali() {
  return test_support::builtProgram("src/app/korvali");
}

TEST(CommandLine, VersionAndHelp) {
  const auto version = runProgram(korvali(), {"--version"});
  EXPECT_EQ(version.status.code, 0);
  EXPECT_EQ(version.out, "korvali " KORVALI_VERSION "\n");
  const auto help = runProgram(korvali(), {"--help"});
  EXPECT_EQ(help.status.code, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(help.out.rfind("Usage: korvali", 0), 0u);
}

// Each case must end with status 2, name its problem on stderr and leave stdout empty.
TEST(CommandLine, RefusesWhatItCannotUseAndSaysWhy) {
  // message is searched for within stderr, so it may be a fragment. Cases that end in a newline
  // also fix how the line ends.
  struct Refused {
    std::vector<std::string> args;
    test_support::Environment env;
    std::string message;
  };
  // One directory serves all cases as working directory, so a file left by any of them is caught
  // by the check after the loop.
  TempDir board;
  // The two port ranges differ on purpose: a listening line accepts port 0, a line that calls out
  // needs at least 1. The case with an escape sequence in --trace expects it back as visible \x1b
  // text, so that the message cannot clear the screen it is shown on.
  for (const Refused& r : std::vector<Refused>{
           {{"--bogus"}, {}, "korvali: unknown option --bogus. Try 'korvali --help'.\n"},
           {{"-L", "--"}, {}, "korvali: unknown option --. Try"},
           {{"--drive-C=/srv"}, {}, "unknown option --drive-C. Try"},
           {{"--com9=stdio"}, {}, "unknown option --com9. Try"},
           {{},
            {"DOOR_COM1=listen:127.0.0.1:99999"},
            "korvali: COM1 (listen:127.0.0.1:99999): the port 99999 is outside 0..65535\n"},
           {{"--com2=tcp:bbs.example:0"}, {}, "the port 0 is outside 1..65535\n"},
           {{"--com1=tcp:bbs.example:telnet"}, {}, "the port \"telnet\" is not a number\n"},
           {{"--com1=tcp::23"}, {}, "tcp: needs a host"},
           {{"--com1=fd:three"}, {}, "fd: needs a descriptor number"},
           {{"--com1=stdio,telnet"}, {}, "\",telnet\" goes only with a socket"},
           {{"--com1=serial"}, {}, "COM1 (serial): not a line (stdio, fd:N,"},
           {{}, {"PCEXPRESS=/nonexistent"}, "korvali: PCEXPRESS=/nonexistent: no such directory\n"},
           {{"--send-timeout=0"}, {}, "send timeout \"0\": not a number of seconds 1..3600\n"},
           {{}, {"DOOR_SEND_TIMEOUT=1m"}, "send timeout \"1m\": not a number"},
           {{"--console=/run/door.sock"},
            {},
            "console (/run/door.sock): not a console socket (unix:PATH)"},
           {{}, {"DOOR_CONSOLE=unix:"}, "console (unix:): not a console socket"},
           {{},
            {"DOOR_TRACE=line,uarts"},
            "korvali: DOOR_TRACE=line,uarts: \"uarts\" is not a trace category (they are line, "
            "uart, irq, zmodem, keys, all)\n"},
           {{"--trace=irq,\x1b[2J"},
            {},
            "--trace=irq,\\x1b[2J: \"\\x1b[2J\" is not a trace category"},
           {{"--trace=zmodem", "--trace-file=/nonexistent/trace.log"},
            {},
            "korvali: --trace-file=/nonexistent/trace.log: cannot open the trace file: No such "
            "file or directory\n"},
           {{"--trace-file=/"},
            {"DOOR_TRACE=all"},
            "--trace-file=/: cannot open the trace file: Is a"},
       }) {
    // The cases share these checks, so the trace tells which one failed.
    SCOPED_TRACE(r.message);
    const auto result = runProgram(korvali(), r.args, r.env, board.path());
    EXPECT_EQ(result.status.code, 2);
    EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << "nothing of the door ran";
  }
  EXPECT_TRUE(std::filesystem::is_empty(board.path()));
}

TEST(CommandLine, AMissingNamedDropFileIsSaidOnce) {
  TempDir board;
  // The directory is missing as well as the file.
  const std::string missing = (board.path() / "missing" / "DOOR.SYS").string();
  // Transcript on stdout, and nothing shown anywhere: either way, one line.
  for (const bool transcript : {true, false}) {
    SCOPED_TRACE(transcript ? "transcript" : "no console");
    // In the second run the shell receives the program as $0 and the option as $1. exec replaces
    // the shell, so the status is korvali's own, while stdout goes to /dev/null.
    const auto result =
        transcript
            ? runProgram(korvali(), {"--drop=" + missing},
                         {"PCEXPRESS=" + board.path().string()}, board.path())
            : runProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/null",
                                     korvali().string(), "--drop=" + missing},
                         {"PCEXPRESS=" + board.path().string()}, board.path());
    EXPECT_EQ(result.status.code, 2);
    // The message may come on either stream, so both are joined before counting.
    const std::string said = result.out + result.err;
    const std::string message = "drop file " + missing + " not found";
    const std::size_t first = said.find(message);
    // This has to stop the test: with npos, first + 1 wraps to 0 and the next search would cover
    // the whole text again.
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(message, first + 1), std::string::npos) << said;
  }
}

TEST(CommandLine, ABoardFileTooShortIsNamedWithTheSizeItNeeds) {
  // message begins with the file name because it is later joined to the board's path, giving
  // "<board>/PCEDOOR.DA0 is too short ...".
  struct Short {
    std::string file;
    std::string message;
  };
  for (const Short& s :
       {Short{"PCEDOOR.DA0", "PCEDOOR.DA0 is too short for a drop file of 742 bytes"},
        Short{"EXPRESS.CF0",
              "EXPRESS.CF0 is too short for a board configuration "
              "of 10521 bytes"}}) {
    SCOPED_TRACE(s.file);
    // A new directory for each case, so that the short file is the only one there.
    TempDir board;
    // 500 bytes fall short of both sizes, 742 and 10521.
    board.write(s.file, std::string(500, '\0'));
    const auto result =
        runProgram(korvali(), {}, {"PCEXPRESS=" + board.path().string()}, board.path());
    // The status equals the runtime error number in the message, unlike the 2 that a refused
    // option gives.
    EXPECT_EQ(result.status.code, 100);
    EXPECT_NE(result.err.find("Runtime error 100\n" + (board.path() / s.message).string() + "\n"),
              std::string::npos)
        << result.err;
  }
}

}  // namespace
