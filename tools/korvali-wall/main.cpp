// korvali-wall: the sysop's tool for a wall directory. Lists, shows,
// exports and imports the liners, deletes one, shows the top writers and
// writes the bulletin, under the same file locking as the doors, so it is
// safe while callers are on the wall.

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ibol_commands.h"
#include "page_export.h"
#include "platform/dos/errors.h"
#include "platform/dos/process.h"
#include "wall_commands.h"

namespace {

using korvali_wall::Colour;
using korvali_wall::Format;

// The DOS error for a missing file has the same number, as the usage text lists both; what stands
// on stderr tells them apart.
constexpr int kExitUsage = 2;

// Some figures here repeat values kept elsewhere: the default of 30 for tally is filled in by
// main, and the exit numbers follow the cases of explainFailure. A change there must be made here
// too.
constexpr std::string_view kUsage =
    "Usage: korvali-wall [--dir=DIR] COMMAND [OPTION]...\n"
    "The sysop's tool for a wall directory (WALLREC.DAT, USERREC.DAT and\n"
    "KORVALI.CTL). It takes the same file locks as the doors, so it is safe while\n"
    "callers are on the wall; a file a door holds is waited for up to 10 seconds.\n"
    "\n"
    "Commands:\n"
    "  list                  the liners, oldest first: number, name, liner as\n"
    "                        plain text, the writer's count\n"
    "  show [--plain]        the wall as a caller sees it, in colour on this\n"
    "                        terminal (--plain: no colour)\n"
    "  delete N [--match=TEXT]\n"
    "                        removes liner N (as list numbers it); with --match\n"
    "                        only if liner N still holds TEXT, for a wall that\n"
    "                        callers may have moved on since it was listed\n"
    "  tally [--top=N]       the top writers, most liners first (default 30)\n"
    "  export --json|--csv [--tally]\n"
    "                        the wall (or with --tally the writers' counts) to\n"
    "                        stdout, as UTF-8\n"
    "  export --html[=FILE] [--tally]\n"
    "                        the wall as a web page (with --tally also a table\n"
    "                        of the top writers) to stdout, or into FILE, which\n"
    "                        is replaced whole, never left half-written\n"
    "  import FILE           adds the liners of an export (JSON or CSV, FILE or\n"
    "                        - for stdin) that are not on the wall, after the\n"
    "                        newest; the oldest make room beyond 11 liners\n"
    "  bulletin              writes the two top writers bulletin files named by\n"
    "                        BulPath in KORVALI.CTL now\n"
    "  ibol export [--config=FILE]\n"
    "                        posts the liners of this board's callers added\n"
    "                        since the last export to the shared wall's echomail\n"
    "                        area (FILE: default IBOL.CFG in the wall's directory)\n"
    "  ibol import [--config=FILE]\n"
    "                        adds the liners of other boards that arrived in the\n"
    "                        area since the last import\n"
    "\n"
    "Options:\n"
    "  --dir=DIR             the wall's directory (default: the current one)\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "Exit status: 0 done, 1 a file problem (said on stderr), 2 a usage error;\n"
    "a file operation that failed gives its DOS error number (2 or 3 a file or\n"
    "directory missing, 5 access denied, 32 or 33 a door held the file, 39 or\n"
    "101 the disk is full).\n";

// Prints one line and ends the program with kExitUsage. The message comes without its full stop,
// which is added here. As it does not return, number and parse carry on after a call to it as if
// the bad case were gone.
[[noreturn]] void usageError(const std::string& message) {
  std::cerr << "korvali-wall: " << message << ". Try 'korvali-wall --help'.\n";
  std::exit(kExitUsage);
}

int number(std::string_view what, std::string_view text, int low, int high) {
  int value = 0;
  // from_chars takes no leading blanks and no plus sign, and stops at the first character that
  // does not fit. For "12x" it gives value 12 with end on the x, which the check of end below
  // turns down; a number too large for int is reported through ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < low ||
      value > high) {
    usageError(std::string(what) + " wants a number from " + std::to_string(low) + " to " +
               std::to_string(high) + ", not '" + std::string(text) + "'");
  }
  return value;
}

// What parse found on the command line. The optionals keep "not given" apart from a given value,
// so that allowOnly can refuse an option that does not fit, even one that repeats the default;
// main fills in defaults afterwards.
struct Command {
  std::string dir;
  std::string name;
  std::vector<std::string> operands;
  std::optional<Format> format;
  // export --html: the page's file, made absolute before --dir is entered
  // (empty: stdout).
  std::optional<std::string> html;
  bool tally = false;
  bool plain = false;
  std::optional<int> top;
  std::optional<std::string> match;
  // ibol: the shared wall's config file, made absolute before --dir is
  // entered.
  std::optional<std::string> config;
};

// Sorts the words into command, operands and options, in any order: "--top=5 tally" gives the same
// Command as "tally --top=5". Since the name may come last, whether an option fits the command is
// left to allowOnly. --help and --version end the program at once, so words after them are not
// looked at.
Command parse(int argc, char** argv) {
  Command cmd;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // A lone - is an operand (stdin for import), and a word with a single dash in front is taken
    // as a plain word too: in "delete -1" the -1 reaches number, which refuses it as below 1.
    if (word == "-" || word.substr(0, 2) != "--") {
      if (cmd.name.empty()) {
        cmd.name = std::string(word);
      } else {
        cmd.operands.emplace_back(word);
      }
      continue;
    }
    const std::string_view body = word.substr(2);
    // The first = splits name from value, so --match=a=b looks for "a=b". Without one, find gives
    // npos and the substr below takes the whole body as the name.
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    // --top has no value and --top= an empty one. needsValue refuses both, noValue refuses even
    // the empty one, and --html treats the two differently.
    const std::optional<std::string_view> value =
        eq == std::string_view::npos ? std::nullopt : std::optional(body.substr(eq + 1));
    const auto needsValue = [&] {
      if (!value || value->empty()) usageError("--" + std::string(name) + " needs a value");
      return std::string(*value);
    };
    const auto noValue = [&] {
      if (value) usageError("--" + std::string(name) + " takes no value");
    };
    if (name == "help") {
      noValue();
      std::cout << kUsage;
      std::exit(0);
    } else if (name == "version") {
      noValue();
      std::cout << "korvali-wall " << KORVALI_VERSION << "\n";
      std::exit(0);
    } else if (name == "dir") {
      cmd.dir = needsValue();
    } else if (name == "json" || name == "csv") {
      noValue();
      const Format f = name == "json" ? Format::kJson : Format::kCsv;
      if (cmd.format && *cmd.format != f) usageError("--json and --csv exclude each other");
      cmd.format = f;
    } else if (name == "html") {
      if (cmd.html) usageError("--html given twice");
      if (value && value->empty()) usageError("--html= needs a file name (or none for stdout)");
      // The empty string stands for stdout, whether asked for by --html alone or by --html=-. A
      // real name is resolved here, against the directory the tool was started in, because main
      // changes directory later.
      cmd.html = !value || *value == "-" ? std::string()
                                         : std::filesystem::absolute(std::string(*value)).string();
    } else if (name == "tally") {
      noValue();
      cmd.tally = true;
    } else if (name == "plain") {
      noValue();
      cmd.plain = true;
    } else if (name == "top") {
      cmd.top = number("--top", needsValue(), 1, 32767);
    } else if (name == "match") {
      cmd.match = needsValue();
    } else if (name == "config") {
      cmd.config = std::filesystem::absolute(needsValue()).string();
    } else {
      usageError("unknown option --" + std::string(name));
    }
  }
  return cmd;
}

// Options that belong to one command only.
void allowOnly(const Command& cmd, bool format, bool tally, bool plain, bool top, bool match) {
  // A flag of allowOnly says whether the command takes that option; one that was given where its
  // flag is false ends in usageError.
  const auto refuse = [&](bool given, bool allowed, std::string_view option) {
    if (given && !allowed) usageError(std::string(option) + " does not go with " + cmd.name);
  };
  // The three forms of output share one flag, so --json together with --html gets past this; main
  // refuses that pair in its export branch.
  refuse(cmd.format.has_value() || cmd.html.has_value(), format, "--json/--csv/--html");
  refuse(cmd.tally, tally, "--tally");
  refuse(cmd.plain, plain, "--plain");
  refuse(cmd.top.has_value(), top, "--top");
  refuse(cmd.match.has_value(), match, "--match");
  refuse(cmd.config.has_value(), cmd.name == "ibol", "--config");
}

void wantOperands(const Command& cmd, std::size_t count, std::string_view what) {
  if (cmd.operands.size() != count) {
    usageError(cmd.name + (count == 0 ? " takes no operand" : " wants " + std::string(what)));
  }
}

// Set once a command has ended on its own, with what it said.
bool commandEnded = false;

// A file operation that failed ends the program through the exit chain
// with its DOS error; this says what it means before the chain's
// "Runtime error" line.
void explainFailure() {
  // A command that returned 1 has already said why on stderr; without this check the same exit
  // code would bring a second, vaguer message.
  if (commandEnded) return;
  const std::uint8_t code = platform::dos::exitCode();
  const char* meaning = nullptr;
  switch (code) {
    case platform::dos::kOk:
      return;
    case platform::dos::kFileNotFound:
    case platform::dos::kPathNotFound:
      meaning = "a file or directory is missing";
      break;
    case platform::dos::kAccessDenied:
      meaning = "access denied: this user may not read or write the wall's files";
      break;
    case platform::dos::kSharingViolation:
    case platform::dos::kLockViolation:
      meaning = "a door held the file for longer than 10 seconds; nothing was changed";
      break;
    case platform::dos::kDiskFull:
    // code is a single byte, so the label is cut down to its low byte as well; a constant above
    // 255 would otherwise match nothing.
    case platform::dos::kDiskWriteError & 0xFF:
      meaning = "the disk is full; the wall's files are as they were";
      break;
    default:
      meaning = "a file operation failed";
      break;
  }
  std::cerr << "korvali-wall: " << meaning << "\n";
}

}  // namespace

// The steps lean on their order: parse makes file names absolute before the directory changes, the
// directory is entered before a command looks for the wall's files in the current one, and the
// exit handlers are in place before the first file operation that may end the program.
int main(int argc, char** argv) {
  const Command cmd = parse(argc, argv);
  if (cmd.name.empty())
    usageError("no command (list, show, delete, tally, export, import, bulletin, ibol)");
  if (!cmd.dir.empty()) {
    std::error_code error;
    std::filesystem::current_path(cmd.dir, error);
    if (error) {
      std::cerr << "korvali-wall: cannot enter " << cmd.dir << ": " << error.message() << "\n";
      return 1;
    }
  }
  // The exit chain flushes only the C streams (a door has no C++ streams to
  // set up at every start): what the listing wrote goes out last, after
  // any explanation.
  platform::dos::installExitHandler([] { std::cout.flush(); });
  // Installed after the flush and run before it, as the note above needs: the last handler
  // installed is the first to run.
  platform::dos::installExitHandler(explainFailure);

  int status = 0;
  // Each branch checks options and operands before it calls its command, so a usage error leaves
  // the wall's files untouched.
  if (cmd.name == "list") {
    allowOnly(cmd, false, false, false, false, false);
    wantOperands(cmd, 0, "");
    status = korvali_wall::listWall();
  } else if (cmd.name == "show") {
    allowOnly(cmd, false, false, true, false, false);
    wantOperands(cmd, 0, "");
    status = korvali_wall::showWall(cmd.plain ? Colour::kOff : Colour::kOn);
  } else if (cmd.name == "delete") {
    allowOnly(cmd, false, false, false, false, true);
    wantOperands(cmd, 1, "the number of the liner (as list shows it)");
    // 32767 only bounds what is read as a number. Whether the wall has that many liners is found
    // out by deleteLiner during the rewrite, while other writers are kept out.
    status = korvali_wall::deleteLiner(number("delete", cmd.operands[0], 1, 32767), cmd.match);
  } else if (cmd.name == "tally") {
    allowOnly(cmd, false, false, false, true, false);
    wantOperands(cmd, 0, "");
    status = korvali_wall::showTally(cmd.top.value_or(30));
  } else if (cmd.name == "export") {
    allowOnly(cmd, true, true, false, false, false);
    wantOperands(cmd, 0, "");
    if (cmd.html) {
      if (cmd.format) usageError("--html goes with neither --json nor --csv");
      status = korvali_wall::exportPage(*cmd.html, cmd.tally);
    } else {
      if (!cmd.format) usageError("export wants --json or --csv, or --html");
      status = cmd.tally ? korvali_wall::exportTally(*cmd.format)
                         : korvali_wall::exportWall(*cmd.format);
    }
  } else if (cmd.name == "import") {
    allowOnly(cmd, false, false, false, false, false);
    wantOperands(cmd, 1, "a file (an export, JSON or CSV; - for stdin)");
    status = korvali_wall::importWall(cmd.operands[0]);
  } else if (cmd.name == "bulletin") {
    allowOnly(cmd, false, false, false, false, false);
    wantOperands(cmd, 0, "");
    status = korvali_wall::writeBulletin();
  } else if (cmd.name == "ibol") {
    allowOnly(cmd, false, false, false, false, false);
    wantOperands(cmd, 1, "export or import");
    const std::string config = cmd.config.value_or("");
    if (cmd.operands[0] == "export") {
      status = korvali_wall::ibolExport(config);
    } else if (cmd.operands[0] == "import") {
      status = korvali_wall::ibolImport(config);
    } else {
      usageError("ibol wants export or import, not '" + cmd.operands[0] + "'");
    }
  } else {
    usageError("unknown command '" + cmd.name +
               "' (list, show, delete, tally, export, import, bulletin, ibol)");
  }
  std::cout.flush();
  // Set after the command has returned, so that explainFailure stays quiet on the normal way out;
  // a file operation that fails earlier ends the program without coming here.
  commandEnded = true;
  platform::dos::exitProgram(static_cast<std::uint8_t>(status));
}
