#pragma once
// A program under test with a caller's terminal on its line: the line is a
// pty (or a socket pair) whose far end the harness reads into a
// TerminalScreen. The line is the program's stdin and stdout, or is handed
// to it on a descriptor number as a board hands a connection to a door;
// then the program's stdin/stdout (its local console) can be a second
// terminal or a captured pipe. stderr is captured apart. The program is
// killed, with everything it started, when the harness goes.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/process.h"
#include "support/terminal_screen.h"

namespace test_support {

// A pty line starts cooked (echo, line editing, signals from keys), as
// sshd, a getty or a board gives one.
enum class LineKind { kPty, kSocketPair };

struct TerminalOptions {
  std::vector<std::string> args;
  Environment env;
  std::filesystem::path cwd;  // empty: the test's own
  int rows = 25;
  int columns = 80;
  Charset charset = Charset::kCp437;  // what the caller's terminal expects
  LineKind line = LineKind::kPty;
  // -1: the line is descriptors 0 and 1 (a pty becomes the controlling
  // terminal). Otherwise the child's descriptor number for the line.
  int lineDescriptor = -1;
  // With the line on its own descriptor: give the program a second pty as
  // its local console (stdin and stdout, rendered in localScreen()) instead
  // of /dev/null in and a pipe out (localOutput()).
  bool localTerminal = false;
  Charset localCharset = Charset::kUtf8;
  // The caller's terminal answers queries such as ESC[6n.
  bool answerQueries = true;
  // When set, what the terminal sends in place of each batch of answers
  // (another terminal's answers, half of them, junk).
  std::function<std::string(const std::string&)> rewriteAnswers;
};

class TerminalProgram {
 public:
  // Throws std::runtime_error when the program cannot be started.
  TerminalProgram(const std::filesystem::path& program, TerminalOptions options = {});
  ~TerminalProgram();
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  // The caller's screen as it stands after the last pump.
  const TerminalScreen& screen() const;
  std::string screenText(int row) const { return screen().screenText(row); }
  TerminalCell cell(int row, int column) const { return screen().cell(row, column); }
  CursorPosition cursor() const { return screen().cursor(); }

  // Pumps until the caller's screen shows the text (UTF-8) anywhere, or
  // the time is up, or the line has closed; false unless it showed.
  bool waitForText(std::string_view utf8, Milliseconds timeout);
  bool waitFor(const std::function<bool(const TerminalScreen&)>& done, Milliseconds timeout);
  // The same on the local console (localTerminal).
  bool waitForLocalText(std::string_view utf8, Milliseconds timeout);

  // Sends bytes as the caller typed them; false when the line would not
  // take them within a few seconds or is closed.
  bool sendKeys(std::string_view bytes);
  // Sends bytes on the local console (localTerminal).
  bool sendLocalKeys(std::string_view bytes);
  // Drops the caller's end of the line, as a caller hanging up.
  void hangUp();

  // Pumps until the program ends; kills it at the timeout. Then reads what
  // is left on the lines.
  ExitStatus waitExit(Milliseconds timeout);
  // Reads whatever arrives for this long.
  void pump(Milliseconds duration);

  const std::string& received() const;        // raw bytes from the line
  const TerminalScreen* localScreen() const;  // null without localTerminal
  const std::string& localOutput() const;     // stdout when it is a pipe
  const std::string& errorOutput() const;     // stderr
  ChildProcess& process();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace test_support
