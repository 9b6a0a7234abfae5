#pragma once
// Where the trace goes (base/trace.h): DOOR_TRACE (or --trace=) names the
// categories, DOOR_TRACE_FILE (or --trace-file=) the file, which is opened
// for appending and made readable by its owner alone, since the caller's
// typed text passes through it. Without a file the trace goes to the
// board's log. Each line is the time since the trace began, in
// milliseconds from the host's monotonic clock (the machine's test clock
// does not move it), the category and the event.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::host {

// The categories a DOOR_TRACE value names, as base::trace category bits:
// words separated by commas, any case, "all" for every one; empty words
// count for nothing. Nothing, and why, for a word that names none.
std::optional<unsigned> parseTraceCategories(std::string_view value, std::string* problem);

// Reads the settings and, when a trace is asked for, opens its file
// (logFd, the board's log, when none is named; -1 when there is none) and
// installs the sink. Why the trace cannot be made, naming the setting, or
// nothing.
std::optional<std::string> startTrace(int logFd);

// Writes out what is buffered and uninstalls the sink.
void stopTrace();

// Bytes from or for the caller as a trace shows them: printable ASCII as
// it is ('"' and '\' escaped), every other byte as \xNN, at most maxBytes
// of them, then "...".
std::string traceExcerpt(std::span<const std::uint8_t> bytes, std::size_t maxBytes = 32);

}  // namespace platform::host
