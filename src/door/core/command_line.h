#pragma once
// The door's command-line switches ("/" or "-", a letter, a value), read in
// two passes: N, P and ? before the board's files are loaded; A, C, D, L,
// Q and T after, so that they override what the drop file says. Both
// passes are pure: they return what the words ask for and the first error.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/counted_string.h"

namespace door::core {

// The error numbers are the program's exit codes.
enum class StartupError : std::uint8_t {
  kNone = 0,
  kBadArgument = 2,  // bad prefix, too short
  kBadNumber = 3,    // a switch value that is not a number
  kBadNode = 4,      // a node that is not 0..9
};

using Directory = base::CountedString<79>;

// A "--name=value" word is a host setting, which the program puts in the
// environment, not a switch: both passes step over it.
bool isLongOption(std::string_view word);

// Makes a directory prefix: keeps at most 79 characters and ends it with a
// separator ("\", or "/" as the host writes it). An empty text stays empty
// unless emptyIsRoot, which makes it "\".
Directory directoryPrefix(std::string_view text, bool emptyIsRoot);

struct FirstPass {
  StartupError error = StartupError::kNone;
  bool showHelp = false;             // "?" was met; later words were not read
  std::optional<char> nodeDigit;     // N, the last one given
  std::optional<Directory> dropDir;  // P, the last one given
};
FirstPass readFirstPass(std::span<const std::string> words);

struct SecondPass {
  StartupError error = StartupError::kNone;
  std::string_view errorParameter;        // the switch named by error 3
  bool noAnsi = false;                    // A
  bool noCarrierCheck = false;            // C
  bool noDirectVideo = false;             // D
  bool localMode = false;                 // L
  bool quietMode = false;                 // Q
  std::optional<std::int16_t> timeLimit;  // T, 0..60, the last one given
};
SecondPass readSecondPass(std::span<const std::string> words);

// The lines of the help screen and of a start-up error report, without
// line ends.
std::vector<std::string> helpScreenLines(std::string_view toolkitVersion);
std::vector<std::string> startupErrorLines(StartupError error, std::string_view parameter);

}  // namespace door::core
