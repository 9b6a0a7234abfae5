/*
 * Shows small files through showFile and showTextFile and compares what the caller's line received
 * with what the console wrote. The line carries the file's bytes raw, escape sequences included,
 * while the console transcript holds the text left after ANSI interpretation. Each display call
 * runs to its end before it returns, so answers to the More prompt are queued beforehand. The page
 * length comes from the drop record's screen lines, and the prompt appears after one line fewer
 * than that.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "door/io/file_display.h"
#include "door/io/key_input.h"
#include "door_fixture.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/speaker.h"
#include "support/temp_dir.h"

namespace door::io {
namespace {

using testing::DoorTest;

class FileDisplay : public DoorTest {
 protected:
  std::string path(std::string_view name) const { return (dir / name).string(); }
  // n numbered lines "L1".."Ln", each ended by CR LF.
  static std::string lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
      text += 'L';
      text += std::to_string(i);
      text += "\r\n";
    }
    return text;
  }
  test_support::TempDir dir;
};

// The name is given without an extension: an ANSI caller gets .ANS and a plain one .ASC. The mode
// is read at each call, so changing it within the session is enough.
TEST_F(FileDisplay, CallersModePicksTheForm) {
  dir.write("CUSTOM.ANS", "ansi");
  dir.write("CUSTOM.ASC", "plain");
  goRemote(true);
  showFile(path("CUSTOM"), Paging::kOff);
  EXPECT_EQ(line().sent, "ansi\r\n");

  line().sent.clear();
  session().ansiEnabled = false;
  showFile(path("CUSTOM"), Paging::kOff);
  EXPECT_EQ(line().sent, "plain\r\n");
}

// There is no fallback from .ASC to .ANS, and a screen not found is passed over in silence,
// without even a line end.
TEST_F(FileDisplay, PlainCallerGetsNothingFromAnAnsiOnlyScreen) {
  dir.write("CUSTOM.ANS", "ansi");
  goRemote(false);
  showFile(path("CUSTOM"), Paging::kOff);
  showFile(path("MISSING"), Paging::kOff);
  EXPECT_EQ(line().sent, "");
  EXPECT_EQ(localTranscript(), "");
}

// A file with exactly the given name comes before the .ANS form, even for an ANSI caller.
TEST_F(FileDisplay, ExactNameIsShownToEveryCaller) {
  dir.write("CUSTOM", "both");
  dir.write("CUSTOM.ANS", "ansi");
  for (bool ansi : {true, false}) {
    goRemote(ansi);
    line().sent.clear();
    showFile(path("CUSTOM"), Paging::kOff);
    EXPECT_EQ(line().sent, "both\r\n") << ansi;
  }
}

TEST_F(FileDisplay, BytesGoOutRawAndLineEndsAreTheDoors) {
  // Codes are not translated, bells stay, an empty line's CR LF is sent as
  // it stands, and a last line without CR LF still gets one.
  dir.write("RAW.ANS", "|15a\x07\r\n\r\nb");
  goRemote(false);
  showTextFile(path("RAW.ANS"), Paging::kOff);
  EXPECT_EQ(line().sent, "|15a\x07\r\n\r\nb\r\n");
}

// One bell sits inside an escape sequence. It has to be dropped from the console without breaking
// the sequence, so the transcript is just "ab". A sounded bell takes test-clock time, which is why
// the clock must stand still in quiet mode and move on without it.
TEST_F(FileDisplay, QuietModeKeepsTheFilesBellsFromTheConsoleOnly) {
  dir.write("BELLS.ASC", "a\x07\x07\x1b[1;\x07mb\r\n");
  goRemote(false);
  session().quietMode = true;
  const std::int64_t startMs = nowMs();
  // Taken as a starting value, since the fixture clears the recorded tones but not this counter.
  const std::uint32_t bellsBefore = platform::bios::terminalBellsRung();
  showTextFile(path("BELLS.ASC"), Paging::kOff);
  EXPECT_EQ(line().sent, "a\x07\x07\x1b[1;\x07mb\r\n");
  EXPECT_EQ(localTranscript(), "ab\r\n");
  EXPECT_TRUE(platform::bios::recordedTones().empty());
  EXPECT_EQ(platform::bios::terminalBellsRung(), bellsBefore);
  EXPECT_EQ(nowMs(), startMs);

  session().quietMode = false;
  showTextFile(path("BELLS.ASC"), Paging::kOff);
  EXPECT_FALSE(platform::bios::recordedTones().empty());
  EXPECT_GT(nowMs(), startMs);
}

TEST_F(FileDisplay, CtrlZEndsTheText) {
  dir.write("Z.ASC", "shown\x1ahidden\r\n");
  goRemote(false);
  showTextFile(path("Z.ASC"), Paging::kOff);
  // The text cut off at Ctrl-Z counts as an unterminated last line and so gets its CR LF.
  EXPECT_EQ(line().sent, "shown\r\n");
}

TEST_F(FileDisplay, MorePromptAfterScreenLinesLessOne) {
  dir.write("LONG.ASC", lines(5));
  goRemote(false);
  session().drop.setScreenLines(4);
  receive("Y");
  showTextFile(path("LONG.ASC"), Paging::kOn);
  // Four screen lines pause after three. The prompt stands between a cursor save and a restore, so
  // L4 is written over it. L4 and L5 make only two new lines, hence no second prompt.
  EXPECT_EQ(line().sent, lines(3) + "\x1b[sMore [Y/n] >\x1b[u" + "L4\r\nL5\r\n");
}

TEST_F(FileDisplay, EmptyLinesAndTheLastLineCount) {
  // The empty line does not count; the unterminated "b" does, and is the
  // second.
  dir.write("GAPS.ASC", "a\r\n\r\nb");
  goRemote(false);
  session().drop.setScreenLines(3);
  receive(" ");
  showTextFile(path("GAPS.ASC"), Paging::kOn);
  // With three screen lines the second counted line is due for a pause, and the prompt comes
  // although no text is left to show.
  EXPECT_EQ(line().sent, "a\r\n\r\nb\r\n\x1b[sMore [Y/n] >\x1b[u");
}

TEST_F(FileDisplay, LfLineEndsGoOutAsCrLfAndCountForMore) {
  dir.write("UNIX.ASC", "one\ntwo\nthree\n");
  goRemote(false);
  session().drop.setScreenLines(3);
  receive(" ");
  showTextFile(path("UNIX.ASC"), Paging::kOn);
  EXPECT_EQ(line().sent, "one\r\ntwo\r\n\x1b[sMore [Y/n] >\x1b[uthree\r\n");
  // The console acts on the cursor save and restore, so its transcript keeps only the prompt's own
  // words.
  EXPECT_EQ(localTranscript(), "one\r\ntwo\r\nMore [Y/n] >three\r\n");
}

// Every LF file is shown as its CR LF form is, on both screens, paging
// included: empty lines, mixed line ends, and line ends at the edge of the
// file's 4096-byte buffer.
TEST_F(FileDisplay, LfFileShowsAsItsCrLfForm) {
  const std::string longLine(4095, 'x');
  // The long entries move the line ends over the 4096-byte edge: 4095 x's make LF the last byte of
  // the first buffer, and one more x makes it the first byte of the second. In the entry starting
  // "x\r\n" the second CR is byte 4096 and its LF falls into the next buffer.
  const std::string lfFiles[] = {
      "a\nb",
      "\n\na\n\n\nb\n\n",
      "a\r\nb\nc\r\n\nd",
      "a\n\x1a" "hidden\n",
      longLine + "\nb\n",
      longLine + "x\nb\n",
      longLine.substr(1) + "\r\n\nb\n",
      longLine.substr(2) + "\r\n\nb\n",
      "x\r\n" + longLine.substr(3) + "\r\n\nb\n",
      lines(2) + "\n\n\n" + lines(3),
  };
  const auto crLfForm = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // An LF that already follows a CR is left alone, so files with mixed line ends do not gain a
      // second CR.
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
      out += text[i];
    }
    return out;
  };
  goRemote(false);
  session().drop.setScreenLines(3);
  const auto show = [&](const std::string& text) {
    dir.write("F.ASC", text);
    line().sent.clear();
    // The transcript keeps growing through the test, so only the part added by this call is
    // returned.
    const std::size_t shownFrom = localTranscript().size();
    // More answers than the files have pauses. The spares are purged after the display, or they
    // would answer prompts in the next one.
    receive(std::string(8, ' '));
    showTextFile(path("F.ASC"), Paging::kOn);
    purgeInput();
    return std::pair{line().sent, localTranscript().substr(shownFrom)};
  };
  for (const std::string& text : lfFiles) {
    const auto expected = show(crLfForm(text));
    const auto shown = show(text);
    EXPECT_EQ(shown.first, expected.first) << ::testing::PrintToString(text);
    EXPECT_EQ(shown.second, expected.second) << ::testing::PrintToString(text);
    // Two LFs in a row would mean that a line end went out without its CR.
    EXPECT_EQ(shown.first.find("\n\n"), std::string::npos) << ::testing::PrintToString(text);
  }
}

TEST_F(FileDisplay, NoEndsTheDisplayAndDiscardsTypeAhead) {
  dir.write("LONG.ASC", lines(10));
  goRemote(false);
  session().drop.setScreenLines(3);
  // The 'n' answers the prompt; the 'q' and the caller's "more" are the type-ahead that has to be
  // gone afterwards. On No the prompt is closed with CR LF instead of a cursor restore.
  platform::bios::pushKey('n');
  platform::bios::pushKey('q');
  receive("more");
  showTextFile(path("LONG.ASC"), Paging::kOn);
  EXPECT_EQ(line().sent, lines(2) + "\x1b[sMore [Y/n] >\r\n");
  EXPECT_TRUE(line().incoming.empty());
  EXPECT_FALSE(platform::bios::keyWaiting());
}

TEST_F(FileDisplay, NoDropFileNeverPauses) {
  dir.write("LONG.ASC", lines(600));
  goRemote(false);
  // Zero screen lines give no page length, so even with paging on all 600 lines go out, and no
  // answer needs to be queued.
  session().drop.setScreenLines(0);
  showTextFile(path("LONG.ASC"), Paging::kOn);
  EXPECT_EQ(line().sent, lines(600));
}

TEST_F(FileDisplay, LocalModeShowsOnTheConsoleOnly) {
  dir.write("HELLO.ASC", "hi\r\n");
  goRemote(false);
  // The caller's port is still set by goRemote, so it is the mode alone that keeps the line
  // silent.
  session().localMode = true;
  showTextFile(path("HELLO.ASC"), Paging::kOff);
  EXPECT_EQ(line().sent, "");
  EXPECT_EQ(localTranscript(), "hi\r\n");
}

TEST_F(FileDisplay, CarrierLossStopsTheDisplaySilently) {
  dir.write("LONG.ASC", lines(3));
  goRemote(false);
  line().carrier = false;
  // The call has to return normally: an exit would throw under this fixture and fail the test.
  showTextFile(path("LONG.ASC"), Paging::kOff);
  EXPECT_EQ(line().sent, "");
  // With -C the carrier is not looked at: the whole file goes out.
  session().carrierCheck = false;
  showTextFile(path("LONG.ASC"), Paging::kOff);
  EXPECT_EQ(line().sent, lines(3));
}

}  // namespace
}  // namespace door::io
