#include "platform/host/trace_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/trace.h"
#include "platform/console/text_console.h"
#include "platform/host/poll.h"
#include "platform/host/settings.h"

namespace platform::host {
namespace {

namespace trace = base::trace;

// Longer events are cut: no event needs more, and the line stays one line.
constexpr std::size_t kLongestEvent = 480;

struct TraceState {
  std::FILE* file = nullptr;
  std::string where;  // the file's name, or "the board's log", for a report
  timespec start{};
  int roundHook = -1;
};

TraceState& state() {
  static TraceState s;
  return s;
}

double msSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) * 1000.0 +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e6;
}

// The name under which a setting was given, with its value as a trace
// shows bytes: it came from outside and goes to a terminal or a log.
std::string settingName(std::string_view env, std::string_view option, const std::string& value) {
  const std::string shown =
      traceExcerpt({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()}, 200);
  if (hasLongOption(option)) return "--" + std::string(option) + "=" + shown;
  return std::string(env) + "=" + shown;
}

void fail(const std::string& what) {
  const TraceState& s = state();
  // Once: the trace stops, and the door goes on without it.
  console::putLine("trace: cannot write " + s.where + " (" + what + "); tracing stopped");
  stopTrace();
}

void flush() {
  TraceState& s = state();
  if (s.file == nullptr) return;
  if (std::fflush(s.file) != 0 || std::ferror(s.file) != 0) fail(std::strerror(errno));
}

[[gnu::format(printf, 2, 0)]] void writeEvent(trace::Category category, const char* format,
                                              std::va_list arguments) {
  TraceState& s = state();
  if (s.file == nullptr) return;
  char text[kLongestEvent + 1];
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  if (length < 0) return;
  const std::string_view name = trace::categoryName(category);
  std::fprintf(s.file, "%12.3f %-6.*s %s\n", msSince(s.start), static_cast<int>(name.size()),
               name.data(), text);
}

void writeHeader(unsigned mask) {
  TraceState& s = state();
  std::string names;
  for (std::size_t i = 0; i < trace::kCategoryCount; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    if (!names.empty()) names += ',';
    names += trace::kCategoryNames[i];
  }
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &utc);
  std::fprintf(s.file,
               "# korvali %s trace (%s), process %ld, from %s UTC; times in ms since then\n",
               KORVALI_VERSION, names.c_str(), static_cast<long>(getpid()), when);
}

}  // namespace

std::optional<std::string> startTrace(int logFd) {
  stopTrace();
  const auto value = setting("DOOR_TRACE", "trace");
  if (!value) return std::nullopt;
  std::string problem;
  const auto mask = parseTraceCategories(*value, &problem);
  if (!mask) return settingName("DOOR_TRACE", "trace", *value) + ": " + problem;
  if (*mask == 0) return std::nullopt;

  TraceState& s = state();
  int fd = -1;
  const auto path = setting("DOOR_TRACE_FILE", "trace-file");
  if (path && !path->empty()) {
    // Not blocking on the open: a named pipe that nobody reads is an error
    // now rather than a door that never starts. The writes block as usual.
    fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                0600);
    if (fd < 0) {
      return settingName("DOOR_TRACE_FILE", "trace-file", *path) +
             ": cannot open the trace file: " + std::strerror(errno);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    s.where = *path;
  } else {
    if (logFd < 0) {
      return settingName("DOOR_TRACE", "trace", *value) +
             ": there is no log to trace to (stderr is a terminal or the caller's line); name a "
             "file with DOOR_TRACE_FILE or --trace-file";
    }
    fd = ::fcntl(logFd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return std::string("trace: cannot use the board's log: ") + std::strerror(errno);
    s.where = "the board's log";
  }
  s.file = ::fdopen(fd, "a");
  if (s.file == nullptr) {
    ::close(fd);
    return "trace: " + std::string(std::strerror(errno));
  }
  clock_gettime(CLOCK_MONOTONIC, &s.start);
  writeHeader(*mask);
  // Out by the end of every poll round, so that a sysop who follows the
  // file sees a stall as it happens, and a killed door leaves little
  // unwritten. The program's end flushes every stream.
  s.roundHook = addRoundHook(flush);
  trace::install(*mask, writeEvent);
  return std::nullopt;
}

void stopTrace() {
  TraceState& s = state();
  trace::install(0, nullptr);
  if (s.roundHook >= 0) removeRoundHook(s.roundHook);
  if (s.file != nullptr) std::fclose(s.file);
  s = TraceState{};
}

}  // namespace platform::host
