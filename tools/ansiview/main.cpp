// ansiview FILE [--snapshot-text OUT.txt] [--snapshot-bin OUT.BIN] [--wait]
//
// Shows FILE through the local ANSI interpreter on the console (rendered
// on the terminal when stdout is one), up to a Ctrl-Z as a display file
// ends. The snapshots are written after the file has been shown; --wait
// then waits for a key.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/control_chars.h"
#include "door/screen/ansi_interpreter.h"
#include "platform/bios/idle.h"
#include "platform/bios/keyboard.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"
#include "platform/host/local_console.h"
#include "platform/host/poll.h"

namespace {

constexpr std::uint8_t kExitOk = 0;
constexpr std::uint8_t kExitFileError = 1;
constexpr std::uint8_t kExitUsage = 2;
using base::kCtrlZ;
// The interpreter is fed this many bytes between two idle waits: a file of 10000 bytes goes
// through as 4096, 4096 and 1808.
constexpr std::size_t kChunk = 4096;

// An unset optional means that snapshot was not asked for; main writes a file only for one that is
// set.
struct Options {
  std::string file;
  std::optional<std::string> snapshotText;
  std::optional<std::string> snapshotBin;
  bool wait = false;
};

constexpr std::string_view kUsage =
    "Usage: ansiview FILE [--snapshot-text OUT.txt] [--snapshot-bin OUT.BIN] [--wait]\n"
    "Shows FILE (ANSI and code page 437) as the door's local console shows a\n"
    "display file, up to a Ctrl-Z: on this terminal when standard output is\n"
    "one, as a transcript otherwise.\n"
    "\n"
    "  --snapshot-text=OUT   then writes the screen as UTF-8 text to OUT\n"
    "  --snapshot-bin=OUT    then writes the screen's cells (character and\n"
    "                        attribute bytes) to OUT\n"
    "  --wait                then waits for a key\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Exit status: 0 shown, 1 FILE could not be read or a snapshot written (the\n"
    "file and the system's reason on stderr), 2 a wrong command line.\n";

// The tool's options, or the one thing wrong with them.
struct Parsed {
  Options options;
  // Empty when the command line is sound; the options count only then.
  std::string problem;
};

// Three outcomes, so that the caller can tell a word that is some other option from the right
// option with nothing after it.
enum class Taken { kNotThisOption, kTaken, kNoValue };

// "--name VALUE" or "--name=VALUE".
Taken takeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                std::optional<std::string>& value) {
  // On kTaken the index rests on the last word used, so the caller's own ++i moves past the value.
  // With "--snapshot-text", "a.txt" and i at 0, i becomes 1 and the loop goes on at 2.
  const std::string_view word = args[i];
  if (word == name) {
    if (i + 1 >= args.size()) return Taken::kNoValue;
    value = args[++i];
    return Taken::kTaken;
  }
  // The size test comes first, as it keeps the index name.size() inside the word. The "=" must
  // follow the name directly: "--snapshot-textual" does not match, while "--snapshot-text="
  // matches with an empty value.
  if (word.size() > name.size() && word.substr(0, name.size()) == name &&
      word[name.size()] == '=') {
    value = std::string(word.substr(name.size() + 1));
    return Taken::kTaken;
  }
  return Taken::kNotThisOption;
}

// Goes through the words from left to right and gives up at the first one that is wrong. A missing
// FILE can only be known after the last word.
Parsed parse(const std::vector<std::string>& args) {
  Parsed parsed;
  Options& options = parsed.options;
  bool haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    Taken taken = Taken::kNotThisOption;
    for (const auto& [name, value] : {std::pair{"--snapshot-text", &options.snapshotText},
                                      std::pair{"--snapshot-bin", &options.snapshotBin}}) {
      taken = takeValue(args, i, name, *value);
      if (taken == Taken::kNoValue) parsed.problem = std::string(name) + " needs a file";
      // Any answer but kNotThisOption settles the word, so the second name is not tried on it.
      if (taken != Taken::kNotThisOption) break;
    }
    if (taken == Taken::kNoValue) return parsed;
    if (taken == Taken::kTaken) continue;
    if (word == "--wait") {
      options.wait = true;
    } else if (word.starts_with("-") && word != "-") {
      parsed.problem = "unknown option " + std::string(word);
      return parsed;
    } else if (haveFile) {
      parsed.problem = "one FILE only";
      return parsed;
    } else {
      // A lone "-" also lands here and is taken as the name of a file.
      options.file = args[i];
      haveFile = true;
    }
  }
  if (!haveFile) parsed.problem = "no FILE to show";
  return parsed;
}

// Feeds the file to the interpreter; the system's reason when it cannot
// be read.
std::optional<std::string> show(const std::string& path) {
  // Binary, so that the bytes reach the interpreter as they are in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::strerror(errno);
  std::vector<char> chunk(kChunk);
  while (in) {
    // The last read usually comes up short and sets the stream's fail state, but gcount() still
    // tells how much arrived. A file of 5000 bytes gives 4096, then 904, and only then does the
    // loop end.
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] == kCtrlZ) return std::nullopt;
      door::screen::ansiPutChar(chunk[i]);
    }
    platform::bios::idleWait(0);  // lets the renderer keep up
  }
  // Reaching the end sets eof and fail but not bad, so this is true for a real read error only.
  if (in.bad()) return std::strerror(errno);
  return std::nullopt;
}

// Writes the file; the system's reason when it cannot.
std::optional<std::string> writeFile(const std::string& path, const void* bytes,
                                     std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::strerror(errno);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  // Closing flushes what is still buffered, so a full disk may show only now; the stream is tested
  // again after it.
  out.close();
  if (!out) return std::strerror(errno);
  return std::nullopt;
}

[[noreturn]] void fileError(std::string_view what, const std::string& path,
                            const std::string& reason) {
  // A string_view need not end in a NUL, hence the explicit length.
  std::fprintf(stderr, "ansiview: cannot %.*s %s: %s\n", static_cast<int>(what.size()),
               what.data(), path.c_str(), reason.c_str());
  platform::dos::exitProgram(kExitFileError);
}

}  // namespace

int main(int argc, char** argv) {
  platform::dos::setArguments(argc, argv);
  const auto& args = platform::dos::arguments();
  // Looked for before parsing, so that both work without a FILE and beside a wrong option, and
  // before the console starts, so that the text goes to plain stdout.
  for (const std::string& word : args) {
    if (word == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return kExitOk;
    }
    if (word == "--version") {
      std::printf("ansiview %s\n", KORVALI_VERSION);
      return kExitOk;
    }
  }
  const Parsed parsed = parse(args);
  if (!parsed.problem.empty()) {
    std::fprintf(stderr, "ansiview: %s. Try 'ansiview --help'.\n", parsed.problem.c_str());
    // A plain return is enough here, as the console has not been started and there is nothing to
    // stop.
    return kExitUsage;
  }
  const Options& options = parsed.options;

  // Renders the console when stdout is a terminal (a transcript
  // otherwise) and takes keys from stdin for --wait.
  platform::bios::installIdleService(platform::host::pollOnce);
  platform::host::startLocalConsole();
  platform::dos::installExitHandler(platform::host::stopLocalConsole);
  door::screen::ansiReset();
  if (const auto problem = show(options.file)) fileError("read", options.file, *problem);
  // show() returns at a Ctrl-Z without its own idle wait, so the last characters before it get
  // their turn here.
  platform::bios::idleWait(0);

  if (options.snapshotText) {
    const std::string text = platform::console::snapshotText();
    if (const auto problem = writeFile(*options.snapshotText, text.data(), text.size()))
      fileError("write", *options.snapshotText, *problem);
  }
  if (options.snapshotBin) {
    const std::vector<std::uint8_t> image = platform::console::snapshotBin();
    if (const auto problem = writeFile(*options.snapshotBin, image.data(), image.size()))
      fileError("write", *options.snapshotBin, *problem);
  }
  if (options.wait) (void)platform::bios::readKey();
  // Leaves through exitProgram, as fileError() does, because the handler that stops the console
  // was installed with platform::dos.
  platform::dos::exitProgram(kExitOk);
}
