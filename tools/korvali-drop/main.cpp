// korvali-drop: writes the drop file and board configuration a board would
// leave for the door on one node, or shows existing ones.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caller_name.h"
#include "drop_tool.h"

namespace {

using korvali_drop::CallerOptions;

// Also the status when an asked caller leaves without giving a name.
constexpr int kExitFileError = 1;
// How long a caller has to type a name before the call ends.
constexpr int kNameAnswerSeconds = 120;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: korvali-drop [OPTION]...\n"
    "Writes the drop file PCEDOOR.DA<n> and the board configuration EXPRESS.CF<n>\n"
    "that a board leaves for the door on node n, or shows existing ones.\n"
    "Fields without an option are written as zero.\n"
    "\n"
    "  --dir=DIR            board directory (default: the current directory)\n"
    "  --node=N             node digit 0..9 (default 0)\n"
    "  --dump               show the node's two files instead of writing them\n"
    "\n"
    "Drop file:\n"
    "  --name=TEXT          caller's name, at most 30 characters (default Sysop)\n"
    "  --second-name=TEXT   second name, at most 30 characters\n"
    "  --comment=TEXT       comment, at most 45 characters\n"
    "  --minutes=N          minutes left, -32768..32767 (default 60)\n"
    "  --ansi, --no-ansi    the caller has ANSI colour (default --ansi)\n"
    "  --local, --remote    a local call or one on the serial line (default --local)\n"
    "  --com=N              serial port 1..8 of a remote call (default 1)\n"
    "  --ask-name           a remote call with the caller on stdin and stdout, a\n"
    "                       telnet connection and no board: the name is the\n"
    "                       client's USER (NEW-ENVIRON), else asked once (Enter\n"
    "                       alone: Anonymous); no password. Nothing else is\n"
    "                       written to stdout\n"
    "  --lines=N            caller's screen lines, 0..65535 (default 25)\n"
    "  --access=N           access level, 0..65535 (default 255)\n"
    "\n"
    "Board configuration:\n"
    "  --colours=A,B,C,D,S,U  text attributes 0..255 of the four theme colours and\n"
    "                       the sysop's and caller's chat colours, written as ANSI\n"
    "                       colour sequences (default 7,9,15,1,14,11)\n"
    "  --irq=N              serial port IRQ 0..15 (default 0: the driver's own)\n"
    "  --base=N             UART base address, decimal or 0x hex (default 0)\n"
    "\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 the files were written or shown, 1 they could not be (the\n"
    "reason on stderr) or an asked caller left, 2 a wrong command line.\n";

// Being noreturn, it lets the checks below go straight on to use a value after a failed test would
// have called it.
[[noreturn]] void usageError(const std::string& message) {
  std::cerr << "korvali-drop: " << message << ". Try 'korvali-drop --help'.\n";
  std::exit(kExitUsage);
}

// Parses and checks in 64 bits and narrows only at the end, so low and high must lie within T for
// the cast to keep the value.
template <typename T>
T number(std::string_view option, std::string_view text, std::int64_t low, std::int64_t high) {
  int base = 10;
  // "0x3F8" loses its prefix and is read in base 16 as 1016. A bare "0x" is too short for this
  // branch, stays decimal and is refused because parsing stops at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops quietly at the first character that is no digit, so the end is compared too:
  // "12abc" would otherwise pass as 12. Blanks and a leading plus are refused as well.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < low ||
      value > high) {
    usageError("--" + std::string(option) + " wants a number from " + std::to_string(low) + " to " +
               std::to_string(high));
  }
  return static_cast<T>(value);
}

std::string cp437Text(std::string_view option, std::string_view text, std::size_t capacity) {
  // Converted first and measured after, so the limit counts CP437 characters and not the UTF-8
  // bytes typed.
  const std::optional<std::string> converted = korvali_drop::utf8ToCp437(text);
  if (!converted) usageError("--" + std::string(option) + " has a character outside code page 437");
  if (converted->size() > capacity)
    usageError("--" + std::string(option) + " is longer than " + std::to_string(capacity) +
               " characters");
  return *converted;
}

std::vector<std::uint8_t> colourList(std::string_view text) {
  std::vector<std::uint8_t> colours;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma, substr takes all that is left, which is the last piece. An empty piece, as
    // in "7,,15" or after a trailing comma, is refused by number().
    colours.push_back(number<std::uint8_t>("colours", text.substr(0, comma), 0, 255));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // makeBbsConfig would fill a short list with a default, so a wrong count has to be caught here.
  if (colours.size() != 6) usageError("--colours wants six attributes");
  return colours;
}

struct Command {
  std::filesystem::path dir = ".";
  char node = '0';
  bool dump = false;
  bool askName = false;
  CallerOptions caller;
};

// Words act from left to right and a later one overrides an earlier one. Only a usable command
// line returns: errors, --help and --version end the program from inside.
Command parse(int argc, char** argv) {
  Command cmd;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.substr(0, 2) != "--") usageError("unexpected argument '" + std::string(word) + "'");
    const std::string_view body = word.substr(2);
    const std::size_t eq = body.find('=');
    // The first "=" divides the word, so "--dir=a=b" has the name "dir" and the value "a=b".
    // Without one, eq is npos and the whole body is the name.
    const std::string_view name = body.substr(0, eq);
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view value = hasValue ? body.substr(eq + 1) : std::string_view();
    // Tests for the "=" and not for text after it: "--comment=" passes and sets an empty comment,
    // while "--comment" is an error.
    const auto needsValue = [&] {
      if (!hasValue)
        usageError("--" + std::string(name) + " needs a value (--" + std::string(name) + "=...)");
    };
    const auto noValue = [&] {
      if (hasValue) usageError("--" + std::string(name) + " takes no value");
    };
    CallerOptions& c = cmd.caller;
    if (name == "help") {
      noValue();
      std::cout << kUsage;
      std::exit(0);
    } else if (name == "version") {
      noValue();
      std::cout << "korvali-drop " << KORVALI_VERSION << "\n";
      std::exit(0);
    } else if (name == "dir") {
      needsValue();
      if (value.empty()) usageError("--dir needs a directory");
      cmd.dir = std::string(value);
    } else if (name == "node") {
      needsValue();
      if (value.size() != 1 || value[0] < '0' || value[0] > '9')
        usageError("--node wants a digit 0..9");
      cmd.node = value[0];
    } else if (name == "ask-name") {
      noValue();
      cmd.askName = true;
      // The asked caller is on a connection, so the record must describe a remote call without a
      // separate --remote.
      c.local = false;
    } else if (name == "dump") {
      noValue();
      cmd.dump = true;
    } else if (name == "name") {
      needsValue();
      c.userName = cp437Text(name, value, 30);
    } else if (name == "second-name") {
      needsValue();
      c.userSecondName = cp437Text(name, value, 30);
    } else if (name == "comment") {
      needsValue();
      c.userComment = cp437Text(name, value, 45);
    } else if (name == "minutes") {
      needsValue();
      // The limits come from the field's own type, which keeps the cast in number() exact.
      c.minutesLeft = number<std::int16_t>(name, value, std::numeric_limits<std::int16_t>::min(),
                                           std::numeric_limits<std::int16_t>::max());
    } else if (name == "ansi" || name == "no-ansi") {
      noValue();
      // Both spellings share the branch, and the name itself gives the value: "no-ansi" compares
      // unequal and stores false.
      c.ansi = name == "ansi";
    } else if (name == "local" || name == "remote") {
      noValue();
      c.local = name == "local";
    } else if (name == "com") {
      needsValue();
      c.comPort = number<std::uint8_t>(name, value, 1, 8);
    } else if (name == "lines") {
      needsValue();
      c.screenLines = number<std::uint16_t>(name, value, 0, 0xFFFF);
    } else if (name == "access") {
      needsValue();
      c.accessLevel = number<std::uint16_t>(name, value, 0, 0xFFFF);
    } else if (name == "colours" || name == "colors") {
      needsValue();
      c.colours = colourList(value);
    } else if (name == "irq") {
      needsValue();
      c.portIrq = number<std::uint8_t>(name, value, 0, 15);
    } else if (name == "base") {
      needsValue();
      c.portBase = number<std::uint16_t>(name, value, 0, 0xFFFF);
    } else {
      usageError("unknown option --" + std::string(name));
    }
  }
  return cmd;
}

// Shows one file; false when it cannot be read.
template <typename Record>
bool dumpFile(const std::filesystem::path& path, std::string (*describe)(const Record&)) {
  // Asks for one record at most, which keeps the copy below within the record's image however long
  // the file is.
  const korvali_drop::ImageRead read = korvali_drop::readImage(path, Record::kSize);
  if (!read.problem.empty()) {
    std::cerr << "korvali-drop: cannot read " << path.string() << ": " << read.problem << "\n";
    return false;
  }
  Record record;
  // A file shorter than a record fills only the front of the image; the rest stays as a new Record
  // has it, and the line printed below says that the file was short.
  std::copy(read.bytes.begin(), read.bytes.end(), record.image().begin());
  std::cout << path.string() << " (" << read.fileSize << " bytes";
  if (read.fileSize < Record::kSize)
    std::cout << ", shorter than one " << Record::kSize << "-byte record";
  if (read.fileSize > Record::kSize) std::cout << ", first " << Record::kSize << " used";
  std::cout << ")\n" << describe(record);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Command cmd = parse(argc, argv);
  const std::filesystem::path drop = korvali_drop::dropPath(cmd.dir, cmd.node);
  const std::filesystem::path config = korvali_drop::configPath(cmd.dir, cmd.node);
  // Decided before anything else, so --dump writes no file and asks no name even when --ask-name
  // is given too.
  if (cmd.dump) {
    bool ok = dumpFile<door::session::DropRecord>(drop, korvali_drop::describeDrop);
    std::cout << '\n';
    // The call stands left of && so that the second file is shown even if the first could not be
    // read; one failure is enough for the error status.
    ok = dumpFile<door::session::BbsConfig>(config, korvali_drop::describeConfig) && ok;
    return ok ? 0 : kExitFileError;
  }
  korvali_drop::CallerOptions caller = cmd.caller;
  if (cmd.askName) {
    // Asked before either file is written, so a caller who hangs up leaves the node's existing
    // files as they were.
    const std::optional<std::string> name = korvali_drop::askCallerName(kNameAnswerSeconds);
    if (!name) {
      std::cerr << "korvali-drop: the caller left before giving a name\n";
      return kExitFileError;
    }
    // This name does not pass through cp437Text and needs no conversion: askCallerName gives 1 to
    // 30 printable ASCII characters, which CP437 encodes alike.
    caller.userName = *name;
  }
  const door::session::DropRecord dropRecord = korvali_drop::makeDropRecord(caller);
  const door::session::BbsConfig configRecord = korvali_drop::makeBbsConfig(caller);
  // Both writes are done while the list is built, the drop file first, before the loop looks at a
  // result. The configuration is therefore written even when the drop file failed, and only the
  // first error is reported.
  for (const std::string& error :
       {korvali_drop::writeImage(drop, dropRecord.image().data(), dropRecord.image().size()),
        korvali_drop::writeImage(config, configRecord.image().data(),
                                 configRecord.image().size())}) {
    if (!error.empty()) {
      std::cerr << "korvali-drop: cannot write " << error << "\n";
      return kExitFileError;
    }
  }
  // With --ask-name stdout is the caller's line.
  if (!cmd.askName) std::cout << "Wrote " << drop.string() << " and " << config.string() << "\n";
  return 0;
}
