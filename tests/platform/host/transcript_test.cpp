#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/host/line_echo.h"
#include "platform/host/transcript.h"

namespace platform::host {
namespace {

TEST(Transcript, WritesGlyphsAsUtf8AndKeepsLineControls) {
  int fds[2];
  // Non-blocking, so that the read below fails at once instead of hanging when nothing was
  // written.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  {
    Transcript transcript(fds[1]);
    // The bell 0x07 vanishes, while backspace, CR and LF pass unchanged.
    for (char c : std::string("a\x07\x08\x01\xc9\r\nno line end")) transcript.put(c);
    transcript.flush();
  }
  char buffer[128];
  const ssize_t n = read(fds[0], buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "a\b\u263A\u2554\r\nno line end");
  close(fds[0]);
  close(fds[1]);
}

// The bullet 0xFE is removed only together with a blank after it; otherwise it stays as a glyph.
// Of an escape sequence only the ESC byte goes.
TEST(LineForLog, OneUtf8LineWithoutTheBulletOrControls) {
  const struct {
    std::string_view line;
    std::string_view logged;
  } cases[] = {
      {"\xfe Checking Files", "korvali: Checking Files\n"},
      {"\xfeNo blank after the bullet", "korvali: \u25A0No blank after the bullet\n"},
      {"No carrier or carrier lost...\x07", "korvali: No carrier or carrier lost...\n"},
      {"Caller \x8e\x1b[31m", "korvali: Caller \u00C4[31m\n"},
      {"", "korvali: \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(lineForLog(c.line), c.logged) << c.line;
}

// DEL is a control to a terminal but a glyph on the PC's screen: the log
// leaves it out, the console's transcript shows its glyph, on the
// buffered path and on the one after the buffer is full.
TEST(Transcript, DelIsAGlyphThereAndLeftOutOfTheLog) {
  EXPECT_EQ(lineForLog("a\x7f" "b\x7e"), "korvali: ab~\n");
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  {
    Transcript transcript(fds[1]);
    for (char c : std::string("\x7f~ \x1f")) transcript.put(c);
    transcript.setImmediate();
    for (char c : std::string("\x7f~")) transcript.put(c);
  }
  char buffer[128];
  const ssize_t n = read(fds[0], buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "\u2302~ \u25BC\u2302~");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace platform::host
