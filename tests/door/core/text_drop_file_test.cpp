// DOOR32.SYS and DOOR.SYS read as a board writes them, and every way a
// file from outside can be wrong.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "door/core/door32_sys.h"
#include "door/core/door_sys.h"
#include "door/core/drop_line.h"
#include "door/core/drop_text.h"

namespace door::core {
using session::DropRecord;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// Every line gets an end, the last one included. A test that needs an unfinished last line has to
// cut it off itself.
std::string joinLines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& l : lines) text += l + std::string(end);
  return text;
}

std::vector<std::string> door32Lines() {
  return {"2",  "7", "115200", "Mystic BBS 1.12", "42", "Ann Example", "annie", "110",
          "45", "1", "12"};
}

// The 52 lines of a DOOR.SYS, numbered as the format does.
std::vector<std::string> doorSysLines() {
  std::vector<std::string> l(52, "");
  l[0] = "COM1:";
  l[1] = "38400";
  l[2] = "8";
  l[3] = "14";
  l[4] = "38400";
  for (int i = 5; i < 9; ++i) l[i] = "Y";
  l[9] = "Ann Example";
  l[10] = "Springfield, OR";
  l[14] = "30";
  l[15] = "17";
  l[16] = "01/02/24";
  l[17] = "2700";
  l[18] = "45";
  l[19] = "GR";
  l[20] = "24";
  l[35] = "annie";
  return l;
}

TEST(Door32Sys, ReadsEveryField) {
  const auto r = parseDoor32Sys(bytesOf(joinLines(door32Lines())));
  ASSERT_TRUE(r.drop) << r.error;
  const Door32Sys& d = *r.drop;
  EXPECT_EQ(d.commType, Door32Sys::CommType::kTelnet);
  EXPECT_EQ(d.handle, 7);
  EXPECT_EQ(d.baudRate, 115200);
  EXPECT_EQ(d.boardName.view(), "Mystic BBS 1.12");
  EXPECT_EQ(d.userRecord, 42);
  EXPECT_EQ(d.realName.view(), "Ann Example");
  EXPECT_EQ(d.alias.view(), "annie");
  EXPECT_EQ(d.securityLevel, 110);
  EXPECT_EQ(d.minutesLeft, 45);
  EXPECT_EQ(d.emulation, 1);
  EXPECT_EQ(d.node, 12u);

  DropRecord record;
  // Filling starts from a cleared record, so the byte planted here must read 0 afterwards.
  record.image()[700] = 0x55;  // a stale image is not carried over
  fillDropRecord(d, record);
  // The alias becomes the user name and the real name moves to the second name. If the alias is
  // empty, the real name serves as the user name.
  EXPECT_EQ(record.userName().view(), "annie");
  EXPECT_EQ(record.userSecondName().view(), "Ann Example");
  EXPECT_EQ(record.accessLevel(), 110);
  EXPECT_EQ(record.minutesLeft(), 45);
  EXPECT_TRUE(record.ansiFlag());
  EXPECT_FALSE(record.localFlag());
  // A socket call has no COM port number of its own in the file, so any caller who is not local is
  // recorded as port 1, and a local one as port 0.
  EXPECT_EQ(record.comPort(), 1);
  EXPECT_EQ(record.baudRate(), 115200);
  EXPECT_EQ(record.image()[700], 0);
}

TEST(Door32Sys, LocalCallWithoutAliasAndLfLineEnds) {
  auto lines = door32Lines();
  // Comm type 0 is what makes the call local, and emulation 0 below is what turns ANSI off.
  lines[0] = "0";
  lines[6] = "";
  lines[9] = "0";
  const auto r = parseDoor32Sys(bytesOf(joinLines(lines, "\n")));
  ASSERT_TRUE(r.drop) << r.error;
  DropRecord record;
  fillDropRecord(*r.drop, record);
  EXPECT_EQ(record.userName().view(), "Ann Example");
  EXPECT_TRUE(record.localFlag());
  EXPECT_FALSE(record.ansiFlag());
  EXPECT_EQ(record.comPort(), 0);
}

TEST(Door32Sys, LastLineWithoutEndAndLongNamesCut) {
  auto lines = door32Lines();
  lines[6] = std::string(40, 'x');
  std::string text = joinLines(lines);
  text.resize(text.size() - 2);
  const auto r = parseDoor32Sys(bytesOf(text));
  ASSERT_TRUE(r.drop) << r.error;
  EXPECT_EQ(r.drop->alias.size(), 30u);
  EXPECT_EQ(r.drop->node, 12u);
}

// One damaged line in an otherwise valid file. The DOOR32.SYS and DOOR.SYS error tests share this
// type, each with its own base file.
struct BadCase {
  const char* what;
  int line;  // 1-based; 0 leaves the lines alone
  std::string value;
  std::string expected;  // part of the message
};

// GoogleTest accepts only letters, digits and underscores in these names, so "comm type 3" becomes
// "comm_type_3". Two descriptions that differ only in punctuation would collide, and names must be
// unique within a suite.
std::string caseName(const ::testing::TestParamInfo<BadCase>& param) {
  std::string name = param.param.what;
  for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class Door32SysErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(Door32SysErrors, NameTheFileLineAndProblem) {
  const BadCase& c = GetParam();
  auto lines = door32Lines();
  // Line numbers count from 1 to match the error messages, hence the - 1 for the vector index.
  if (c.line > 0) lines[static_cast<std::size_t>(c.line - 1)] = c.value;
  const auto r = parseDoor32Sys(bytesOf(joinLines(lines)), "/bbs/node12/door32.sys");
  EXPECT_FALSE(r.drop);
  EXPECT_NE(r.error.find("/bbs/node12/door32.sys"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
}

// Several values sit just past a limit: 65536 is one above the 16-bit maximum, and comm type 3 is
// one above the largest type. The NUL case passes its length explicitly, because a plain literal
// would end at the NUL and leave only "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, Door32SysErrors,
    ::testing::Values(BadCase{"comm type 3", 1, "3",
                              "line 1 (comm type): \"3\" is not a number from 0 to 2"},
                      BadCase{"baud with letters", 3, "38400bps", "line 3 (baud rate)"},
                      BadCase{"security above 16 bits", 8, "65536", "from 0 to 65535"},
                      BadCase{"minutes above int16", 9, "40000", "line 9 (minutes left)"},
                      BadCase{"empty minutes", 9, "", "line 9 (minutes left): \"\""},
                      BadCase{"emulation 5", 10, "5", "line 10 (emulation)"},
                      BadCase{"node past 65535", 11, "70000", "line 11 (node number)"},
                      BadCase{"long line", 4, std::string(300, 'B'), "line 4 is longer than 255"},
                      BadCase{"NUL byte", 4, std::string("a\0b", 3), "NUL byte"}),
    caseName);

TEST(Door32Sys, HandleThatNamesNoDescriptorIsKeptAsText) {
  // A board that cannot hand its socket over writes -1; whether that ends
  // the door depends on whether COM1 has a line of its own.
  for (const std::string handle : {"-1", "99999999999", "none"}) {
    auto lines = door32Lines();
    lines[1] = handle;
    const auto r = parseDoor32Sys(bytesOf(joinLines(lines)));
    ASSERT_TRUE(r.drop) << r.error;
    // The file is accepted with the numeric handle left empty, and the original words are kept for
    // whoever decides later. The second value is a number, but too large for a 32-bit int.
    EXPECT_FALSE(r.drop->handle) << handle;
    EXPECT_EQ(r.drop->handleText, handle);
  }
}

// The words hold at most one transport (plain or telnet) and one character set (utf8, cp437 or
// auto), in either order. Without a transport word the comm type decides; with one, the word wins,
// so "plain" drops telnet even for a telnet comm type. The resulting line always has the same
// order, so "utf8,plain" and "plain,utf8" both give "fd:5,utf8".
TEST(DropLineWords, TelnetPlainAndUtf8) {
  struct Case {
    std::string_view words;
    bool commTypeTelnet;
    std::string line;  // empty: refused
  };
  const Case cases[] = {
      {"", true, "fd:5,telnet"},
      {"", false, "fd:5"},
      {"plain", true, "fd:5"},
      {"telnet", false, "fd:5,telnet"},
      {"utf8", true, "fd:5,telnet,utf8"},
      {"plain,utf8", true, "fd:5,utf8"},
      {"utf8,plain", true, "fd:5,utf8"},
      {"telnet,plain", true, ""},
      {"utf8,utf8", true, ""},
      {"auto", true, "fd:5,telnet,auto"},
      {"plain,cp437", true, "fd:5,cp437"},
      {"auto,utf8", true, ""},
      {"raw", true, ""},
      {"plain,", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::string problem;
    const auto words = parseDropLineWords(c.words, &problem);
    // A refusal must also explain itself, so an empty result without a problem text fails too.
    if (c.line.empty()) {
      EXPECT_FALSE(words);
      EXPECT_FALSE(problem.empty());
      continue;
    }
    ASSERT_TRUE(words) << problem;
    EXPECT_EQ(handedOverLine(5, c.commTypeTelnet, *words), c.line);
  }
}

TEST(Door32Sys, TooFewLinesNamesWhatIsMissing) {
  auto lines = door32Lines();
  lines.resize(8);
  const auto r = parseDoor32Sys(bytesOf(joinLines(lines)), "DOOR32.SYS");
  EXPECT_FALSE(r.drop);
  EXPECT_EQ(r.error,
            "DOOR32.SYS has 8 lines; missing lines 9 (minutes left), 10 (emulation), 11 (node "
            "number)");
  // No file name is passed here, so the message falls back to the default one. Empty input counts
  // as 0 lines, and all eleven are listed.
  EXPECT_EQ(parseDoor32Sys({}).error,
            "DOOR32.SYS has 0 lines; missing lines 1 (comm type), 2 (comm or socket handle), 3 "
            "(baud rate), 4 (board software), 5 (user record number), 6 (real name), 7 (alias), 8 "
            "(security level), 9 (minutes left), 10 (emulation), 11 (node number)");
}

TEST(DropLines, RefusesAFileTooLargeForADropFile) {
  // One byte above the limit, the smallest size that has to be refused.
  const std::string big(kMaxDropTextBytes + 1, '\n');
  const DropLines lines("DOOR.SYS", bytesOf(big));
  EXPECT_FALSE(lines.ok());
  EXPECT_NE(lines.error().find("larger than 16384 bytes"), std::string::npos);
}

TEST(DropLines, CtrlZEndsTheTextAndLoneCrEndsALine) {
  // The CR after "a" ends a line by itself, while the CR LF after "b" counts as one end and adds
  // no empty line. "c" is ended by Ctrl-Z, and the text behind that is not read, which leaves
  // three lines.
  const DropLines lines("X", bytesOf("a\rb\r\nc\x1a"
                                     "garbage\n"));
  ASSERT_TRUE(lines.ok());
  ASSERT_EQ(lines.count(), 3u);
  EXPECT_EQ(lines.text(1), "a");
  EXPECT_EQ(lines.text(2), "b");
  EXPECT_EQ(lines.text(3), "c");
}

TEST(DoorSys, ReadsTheFieldsOfThe52LineForm) {
  const auto r = parseDoorSys(bytesOf(joinLines(doorSysLines())));
  ASSERT_TRUE(r.drop) << r.error;
  const DoorSys& d = *r.drop;
  EXPECT_EQ(d.comPort, 1);
  EXPECT_EQ(d.baudRate, 38400);
  EXPECT_EQ(d.node, 14u);
  EXPECT_EQ(d.userName.view(), "Ann Example");
  EXPECT_EQ(d.location.view(), "Springfield, OR");
  EXPECT_EQ(d.securityLevel, 30);
  EXPECT_EQ(d.timesOn, 17);
  EXPECT_EQ(d.minutesLeft, 45);
  EXPECT_TRUE(d.ansi);
  EXPECT_EQ(d.pageLength, 24);
  EXPECT_EQ(d.alias.view(), "annie");

  DropRecord record;
  fillDropRecord(d, record);
  EXPECT_EQ(record.userName().view(), "annie");
  EXPECT_EQ(record.userSecondName().view(), "Ann Example");
  EXPECT_EQ(record.userComment().view(), "Springfield, OR");
  EXPECT_EQ(record.comPort(), 1);
  EXPECT_FALSE(record.localFlag());
  EXPECT_EQ(record.screenLines(), 24);
}

TEST(DoorSys, ShortFormWithoutAliasAndLocalPort) {
  auto lines = doorSysLines();
  lines.resize(31);
  lines[0] = "com0";
  lines[19] = "ng";
  const auto r = parseDoorSys(bytesOf(joinLines(lines)));
  ASSERT_TRUE(r.drop) << r.error;
  DropRecord record;
  fillDropRecord(*r.drop, record);
  EXPECT_EQ(record.userName().view(), "Ann Example");
  EXPECT_TRUE(record.localFlag());
  EXPECT_FALSE(record.ansiFlag());
}

TEST(DoorSys, ComPortsUpToEightWithOrWithoutColon) {
  for (const auto& [text, port] : {std::pair{"COM8:", 8}, {"com8", 8}, {"COM2:  ", 2}}) {
    auto lines = doorSysLines();
    lines[0] = text;
    const auto r = parseDoorSys(bytesOf(joinLines(lines)));
    ASSERT_TRUE(r.drop) << text << ": " << r.error;
    EXPECT_EQ(r.drop->comPort, port) << text;
  }
}

TEST(DoorSys, TheAliasComesFromLine36OnceTheFileHasIt) {
  // 35 and 36 lines are the two sides of the boundary: the first file ends just before the alias,
  // the second just after it.
  for (const auto& [lineCount, name] : {std::pair{35, "Ann Example"}, {36, "annie"}}) {
    auto lines = doorSysLines();
    lines.resize(static_cast<std::size_t>(lineCount));
    const auto r = parseDoorSys(bytesOf(joinLines(lines)));
    ASSERT_TRUE(r.drop) << r.error;
    DropRecord record;
    fillDropRecord(*r.drop, record);
    EXPECT_EQ(record.userName().view(), name) << lineCount << " lines";
  }
}

class DoorSysErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(DoorSysErrors, NameTheFileLineAndProblem) {
  const BadCase& c = GetParam();
  auto lines = doorSysLines();
  if (c.line > 0) lines[static_cast<std::size_t>(c.line - 1)] = c.value;
  const auto r = parseDoorSys(bytesOf(joinLines(lines)), "DOOR.SYS");
  EXPECT_FALSE(r.drop);
  EXPECT_NE(r.error.find("DOOR.SYS"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
}

// COM9 is one past the highest port, and 32768 minutes is one past the signed 16-bit maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoorSysErrors,
    ::testing::Values(BadCase{"COM9", 1, "COM9:", "line 1 (COM port): \"COM9:\" is not COM0:"},
                      BadCase{"port without COM", 1, "1", "line 1 (COM port)"},
                      BadCase{"node with letters", 4, "n1", "line 4 (node number)"},
                      BadCase{"negative security", 15, "-5", "line 15 (security level)"},
                      BadCase{"minutes too large", 19, "32768", "line 19 (minutes left)"},
                      BadCase{"graphics RIP", 20, "RIP",
                              "line 20 (graphics mode): \"RIP\" is "
                              "not GR, NG or 7E"}),
    caseName);

TEST(TextDropFiles, ACallerWithoutAnyNameIsRefused) {
  auto d32 = door32Lines();
  // Either name alone would be enough, so both are blanked. A single space counts as no name too.
  d32[5] = d32[6] = " ";
  EXPECT_EQ(parseDoor32Sys(bytesOf(joinLines(d32))).error,
            "DOOR32.SYS: lines 6 and 7 give no name for the caller");
  auto ds = doorSysLines();
  ds[9] = ds[35] = "";
  EXPECT_EQ(parseDoorSys(bytesOf(joinLines(ds))).error,
            "DOOR.SYS: line 10 gives no name for the caller");
}

TEST(DoorSys, TooFewLinesNamesWhatIsMissing) {
  auto lines = doorSysLines();
  lines.resize(17);
  const auto r = parseDoorSys(bytesOf(joinLines(lines)), "DOOR.SYS");
  EXPECT_EQ(r.error,
            "DOOR.SYS has 17 lines; missing lines 18 (seconds left), 19 (minutes left), 20 "
            "(graphics mode), 21 (page length)");
}

TEST(DoorSys, WriteBackChangesOnlyTheTimeAndSecurityLines) {
  auto lines = doorSysLines();
  std::string text = joinLines(lines);
  text += "\x1a";
  const auto updated = updateDoorSys(bytesOf(text), 9, std::nullopt);
  lines[17] = "540";
  lines[18] = "9";
  EXPECT_EQ(std::string(updated.begin(), updated.end()), joinLines(lines) + "\x1a");

  const auto withSecurity = updateDoorSys(bytesOf(joinLines(doorSysLines(), "\n")), 120, 35);
  lines = doorSysLines();
  lines[14] = "35";
  lines[17] = "7200";
  lines[18] = "120";
  EXPECT_EQ(std::string(withSecurity.begin(), withSecurity.end()), joinLines(lines, "\n"));

  // The sysop took more time than was left: the board gets none, not less.
  const auto overdrawn = updateDoorSys(bytesOf(joinLines(doorSysLines())), -5, std::nullopt);
  lines = doorSysLines();
  lines[17] = "0";
  lines[18] = "0";
  EXPECT_EQ(std::string(overdrawn.begin(), overdrawn.end()), joinLines(lines));
}

TEST(DoorSys, WriteBackOfAShortFileLeavesMissingLinesMissing) {
  // None of the lines to be changed exist in this two-line file, so it comes back byte for byte,
  // without padding and without a line end added after "38400".
  const auto updated = updateDoorSys(bytesOf("COM1:\r\n38400"), 5, 10);
  EXPECT_EQ(std::string(updated.begin(), updated.end()), "COM1:\r\n38400");
}

}  // namespace
}  // namespace door::core
