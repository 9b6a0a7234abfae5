// The trace's settings, its file and how it shows the caller's bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/trace.h"
#include "platform/console/text_console.h"
#include "platform/host/poll.h"
#include "platform/host/settings.h"
#include "platform/host/trace_sink.h"
#include "support/temp_dir.h"

namespace platform::host {
namespace {

namespace trace = base::trace;
using trace::Category;
using trace::categoryBit;
using namespace std::string_literals;

// Starts and stops the trace as a run of the program would, with settings given as long options,
// and checks what arrives in a file, a pipe or the line echo. Events are held until a poll round
// or stopTrace writes them, so each test does one of these before it looks. startTrace gives back
// nothing on success and the text of the problem otherwise. Trace, settings, poll and echo are
// shared by the whole process, which is why the teardown resets all four.
class TraceSinkTest : public testing::Test {
 protected:
  void TearDown() override {
    stopTrace();
    resetSettings();
    resetPoll();
    console::setLineEcho({});
  }
  // The trace's lines without the first, the header.
  static std::vector<std::string> events(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The guard matters because erasing from an empty vector is undefined. Only one header is
    // dropped, so the text must hold a single run of the trace.
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
};

TEST_F(TraceSinkTest, CategoriesAreNamedWordsAndAnythingElseIsNamedBack) {
  struct Case {
    const char* value;
    unsigned mask;
  };
  // One bit for each category: five of them would give 31.
  const unsigned all = (1u << trace::kCategoryCount) - 1;
  // Case, blanks after a comma, empty items and repeats make no difference, and an empty value is
  // a mask of 0 rather than an error.
  for (const Case& c : {
           Case{"line", categoryBit(Category::kLine)},
           Case{"Line, UART", categoryBit(Category::kLine) | categoryBit(Category::kUart)},
           Case{"irq,zmodem,keys,irq", categoryBit(Category::kIrq) |
                                           categoryBit(Category::kZmodem) |
                                           categoryBit(Category::kKeys)},
           Case{"ALL", all},
           Case{",,keys,", categoryBit(Category::kKeys)},
           Case{"", 0},
       }) {
    std::string problem;
    EXPECT_EQ(parseTraceCategories(c.value, &problem), c.mask) << c.value;
    EXPECT_EQ(problem, "") << c.value;
  }
  // Only the comma separates, so "line;uart" is one unknown word. The message quotes just the
  // offending item, with control bytes escaped so that printing it cannot drive the terminal, and
  // a very long one cut short.
  for (const auto& [value, named] : std::vector<std::pair<std::string, std::string>>{
           {"lines", "\"lines\""},
           {"line;uart", "\"line;uart\""},
           {"irq,\x1b[2J", "\"\\x1b[2J\""},
           {"zmodem,a" + std::string(40, 'b'), "\"abbbbbbbbbbbbbbbbbbb...\""},
       }) {
    std::string problem;
    EXPECT_FALSE(parseTraceCategories(value, &problem)) << value;
    EXPECT_EQ(problem,
              named + " is not a trace category (they are line, uart, irq, zmodem, keys, all)");
  }
}

TEST_F(TraceSinkTest, BytesShowAsPrintableAsciiAndEscapesUpToTheirLimit) {
  const auto excerpt = [](const std::string& s, std::size_t limit) {
    return traceExcerpt({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, limit);
  };
  EXPECT_EQ(excerpt("Hello, wall!", 32), "Hello, wall!");
  // Quotes and backslashes are escaped too, so an excerpt set between quotes has a clear end.
  EXPECT_EQ(excerpt("say \"hi\" \\o/", 32), "say \\\"hi\\\" \\\\o/");
  EXPECT_EQ(excerpt("\x1b[2J\r\n\x7f\xff\0"s, 32), "\\x1b[2J\\x0d\\x0a\\x7f\\xff\\x00");
  EXPECT_EQ(excerpt("abcdef", 6), "abcdef");
  // The dots come on top of the limit and only when something was left out: six characters at a
  // limit of 6 get none, seven do.
  EXPECT_EQ(excerpt("abcdefg", 6), "abcdef...");
  EXPECT_EQ(excerpt("", 6), "");
}

TEST_F(TraceSinkTest, TheFileGetsTheCategoriesAskedForStampedAndKeptFromOthers) {
  test_support::TempDir dir;
  const std::string path = (dir / "trace.log").string();
  setLongOptions({"--trace=irq,keys", "--trace-file=" + path});
  // With -1 there is no log to fall back on, so the trace file has to be what takes the lines.
  ASSERT_EQ(startTrace(-1), std::nullopt);
  EXPECT_TRUE(trace::on(Category::kIrq));
  EXPECT_FALSE(trace::on(Category::kLine));
  trace::event(Category::kIrq, "IRQ%d raised", 4);
  trace::event(Category::kKeys, "sysop %s", "Alt-H (hang up)");
  stopTrace();
  EXPECT_FALSE(trace::on(Category::kIrq));

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the caller's typed text is in it";
  const std::string text = dir.read("trace.log");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  ASSERT_EQ(text.rfind("# korvali ", 0), 0u) << text;
  EXPECT_NE(text.find(" trace (irq,keys), process "), std::string::npos) << text;
  const std::vector<std::string> lines = events(text);
  ASSERT_EQ(lines.size(), 2u) << text;
  double previous = 0;
  for (const std::string& line : lines) {
    // "   12.345 irq    IRQ4 raised": milliseconds with three decimals.
    std::istringstream fields(line);
    // A blank line would leave this at -1, which the check against the previous time then rejects.
    double ms = -1;
    fields >> ms;
    EXPECT_GE(ms, previous) << line;
    previous = ms;
    EXPECT_EQ(line.find('.'), 8u) << line;
  }
  // Eight places before the point, the point, three decimals and a blank make 13, where the
  // category begins, padded to seven places.
  EXPECT_EQ(lines[0].substr(13), "irq    IRQ4 raised");
  EXPECT_EQ(lines[1].substr(13), "keys   sysop Alt-H (hang up)");

  // The next call's trace goes after this one's.
  ASSERT_EQ(startTrace(-1), std::nullopt);
  stopTrace();
  const std::string both = dir.read("trace.log");
  EXPECT_EQ(both.substr(0, text.size()), text);
  // The second header starts exactly where the first run ended, so the file was added to, not
  // truncated.
  EXPECT_EQ(both.find("# korvali ", text.size()), text.size());
}

TEST_F(TraceSinkTest, WithoutAFileTheTraceGoesToTheLogOrIsRefused) {
  int log[2];
  // Non-blocking, so that if nothing was written the read fails at once instead of hanging the
  // test.
  ASSERT_EQ(::pipe2(log, O_CLOEXEC | O_NONBLOCK), 0);
  setLongOptions({"--trace=line"});
  ASSERT_EQ(startTrace(log[1]), std::nullopt);
  trace::event(Category::kLine, "COM1 in 1 \"Y\"");
  stopTrace();
  char buffer[512];
  const ssize_t n = ::read(log[0], buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(buffer, static_cast<std::size_t>(n)).find(" line   COM1 in 1 \"Y\"\n"),
            std::string::npos);
  ::close(log[0]);
  ::close(log[1]);

  // The same setting is still in force, but now there is neither a file nor a log. The refusal has
  // to name the option and a way to supply a file.
  const auto refused = startTrace(-1);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->rfind("--trace=line: there is no log to trace to", 0), 0u) << *refused;
  EXPECT_NE(refused->find("DOOR_TRACE_FILE"), std::string::npos) << *refused;
  EXPECT_FALSE(trace::on(Category::kLine));
}

TEST_F(TraceSinkTest, ANamedPipeThatNobodyReadsIsRefusedAtOnce) {
  test_support::TempDir dir;
  const std::string path = (dir / "trace.pipe").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  setLongOptions({"--trace=all", "--trace-file=" + path});
  // Opening a pipe for writing normally waits for a reader. A non-blocking open fails with ENXIO
  // instead, which is the error text expected here.
  EXPECT_EQ(startTrace(-1),
            "--trace-file=" + path + ": cannot open the trace file: No such device or address");
  EXPECT_FALSE(trace::on(Category::kLine));
}

TEST_F(TraceSinkTest, AFileThatStopsTakingLinesStopsTheTraceAndSaysSo) {
  std::vector<std::string> said;
  console::setLineEcho([&](std::string_view line) { said.emplace_back(line); });
  // This device opens normally and fails each write with ENOSPC, so the start succeeds and the
  // trouble shows only when the lines are written out.
  setLongOptions({"--trace=uart", "--trace-file=/dev/full"});
  ASSERT_EQ(startTrace(-1), std::nullopt);
  trace::event(Category::kUart, "3F8 MSR CTS- DSR DCD");
  pollOnce(0);  // the round writes the trace out
  EXPECT_FALSE(trace::on(Category::kUart));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "trace: cannot write /dev/full (No space left on device); tracing stopped");
}

}  // namespace
}  // namespace platform::host
