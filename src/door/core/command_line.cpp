/*
 * Turns switch words into plain result structs and builds the text for help and errors. Both
 * passes walk the words in order, step over "--" words, stop at the first bad word and otherwise
 * let a later switch replace an earlier one. Only the character after the prefix selects a switch,
 * in either case, and a letter that a pass does not handle is ignored by it. After an error the
 * fields set so far remain in the result, so a caller has to look at error first.
 */
#include "door/core/command_line.h"

#include <charconv>

namespace door::core {
namespace {

constexpr std::size_t kMinWordLength = 2;
constexpr std::size_t kMinValueWordLength = 3;

char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Every switch word passes this test in both passes.
bool hasSwitchPrefix(std::string_view word) {
  return word.size() >= kMinWordLength && (word[0] == '/' || word[0] == '-');
}

// The value of P and T: the word after its letter, without one ":".
std::string_view switchValue(std::string_view word) {
  // The two-character minimum makes substr(2) valid, with an empty text for a bare switch. Just
  // one colon is dropped: -T30 and -T:30 both give 30, while -T::30 leaves ":30", which is no
  // number.
  std::string_view rest = word.substr(2);
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  return rest;
}

// A decimal integer with an optional sign, nothing else; nothing when it
// is not one or does not fit 32 bits.
std::optional<std::int32_t> decimal(std::string_view text) {
  // from_chars accepts a minus sign but not a plus, so the plus is taken off here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text such as 30x; a value beyond 32 bits is reported through ec.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr std::int16_t kMaxTimeLimit = 60;

std::int16_t timeLimitFrom(std::int32_t minutes) {
  // Only the low byte of the number is kept.
  const auto low = static_cast<std::int16_t>(static_cast<std::uint32_t>(minutes) & 0xFF);
  // 300 becomes 44, 256 becomes 0, and -1 becomes 255 and is then cut to 60. The mask leaves
  // 0..255, so the result is never negative.
  return low > kMaxTimeLimit ? kMaxTimeLimit : low;
}

}  // namespace

bool isLongOption(std::string_view word) {
  return word.size() >= 2 && word[0] == '-' && word[1] == '-';
}

Directory directoryPrefix(std::string_view text, bool emptyIsRoot) {
  Directory dir(text);
  if (dir.empty() && !emptyIsRoot) return dir;
  if (dir.empty() || !isSeparator(dir.back())) {
    // The separator must survive the cut, or a file name would be glued
    // onto the last directory's name.
    dir.truncate(Directory::kCapacity - 1);
    // push_back ignores a character when the string is full; after the cut to 78 there is room for
    // this one.
    dir.push_back('\\');
  }
  return dir;
}

FirstPass readFirstPass(std::span<const std::string> words) {
  FirstPass pass;
  for (const std::string& word : words) {
    if (isLongOption(word)) continue;
    if (!hasSwitchPrefix(word)) {
      pass.error = StartupError::kBadArgument;
      return pass;
    }
    switch (upperAscii(word[1])) {
      case 'N': {
        // Taking the last character lets -N1 and /N:1 both give '1'. A bare -N leaves the letter
        // itself, which fails the digit test, so no length check is needed.
        const char digit = word.back();
        if (digit < '0' || digit > '9') {
          pass.error = StartupError::kBadNode;
          return pass;
        }
        pass.nodeDigit = digit;
        break;
      }
      case 'P':
        // A bare -P is an error, but -P: is long enough and has an empty value, which
        // directoryPrefix turns into the root.
        if (word.size() < kMinValueWordLength) {
          pass.error = StartupError::kBadArgument;
          return pass;
        }
        pass.dropDir = directoryPrefix(switchValue(word), true);
        break;
      case '?':
        pass.showHelp = true;
        return pass;
      default:
        break;
    }
  }
  return pass;
}

SecondPass readSecondPass(std::span<const std::string> words) {
  SecondPass pass;
  for (const std::string& word : words) {
    if (isLongOption(word)) continue;
    if (!hasSwitchPrefix(word)) {
      pass.error = StartupError::kBadArgument;
      return pass;
    }
    switch (upperAscii(word[1])) {
      case 'A':
        pass.noAnsi = true;
        break;
      case 'C':
        pass.noCarrierCheck = true;
        break;
      case 'D':
        pass.noDirectVideo = true;
        break;
      case 'L':
        pass.localMode = true;
        break;
      case 'Q':
        pass.quietMode = true;
        break;
      case 'T': {
        // A bare -T stops here as a bad argument; -T: gets through and fails below as a bad
        // number.
        if (word.size() < kMinValueWordLength) {
          pass.error = StartupError::kBadArgument;
          return pass;
        }
        const std::optional<std::int32_t> minutes = decimal(switchValue(word));
        if (!minutes) {
          pass.error = StartupError::kBadNumber;
          // A string literal lives as long as the program, so this view stays valid after the pass
          // returns.
          pass.errorParameter = "/T";
          return pass;
        }
        pass.timeLimit = timeLimitFrom(*minutes);
        break;
      }
      default:
        break;
    }
  }
  return pass;
}

std::vector<std::string> helpScreenLines(std::string_view toolkitVersion) {
  const std::string rule(15, '\xc4');
  return {
      "",
      " Valid Command Line Switches For All Doors Written With DoRVaN Version " +
          std::string(toolkitVersion),
      "",
      " Syntax: -|/ SWITCH [:] (VALUE)     ie. -N1 or /N:1",
      "",
      " -A  Force No ANSI Color switch",
      " -C  Force No Carrier Checking switch",
      " -D  Force No Direct Screen Writes switch",
      " -L  Force Local Mode switch",
      " -N  Node Number switch",
      " -P  User Defined Path to Dropfile switch",
      " -Q  Local Quiet Mode switch",
      " -T  Time Limit Override switch",
      " -?  This Help Screen switch",
      "",
      " " + rule + "[DoRVaN / Code By ToRNiX - Your Ticket To Ride!]" + rule + " ",
  };
}

// The parameter is used only for kBadNumber, where "/T" gives "in /T:n.". kNone still yields the
// full report, with number 0 and no message.
std::vector<std::string> startupErrorLines(StartupError error, std::string_view parameter) {
  std::string message;
  switch (error) {
    case StartupError::kBadArgument:
      message = "Unknown or incorrect argument on command line.";
      break;
    case StartupError::kBadNumber:
      message =
          "Invalid or missing value in " + std::string(parameter) + ":n. 'n' should be a number.";
      break;
    case StartupError::kBadNode:
      message = "Invalid or missing value in /N:n. 'n' should be 0..9";
      break;
    case StartupError::kNone:
      break;
  }
  return {
      "Abnormal Termination Of Program:",
      "ERROR #" + std::to_string(static_cast<int>(error)) + ", " + message,
      "",
      "Use /? Or -? For Help With Command Line Switches...",
      "",
  };
}

}  // namespace door::core
