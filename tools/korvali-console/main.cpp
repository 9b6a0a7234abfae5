// korvali-console: the sysop's terminal on a door that runs without one.

#include <cstdio>
#include <string>
#include <string_view>

#include "console_client.h"

namespace {

// Differs from runConsole's 0 and 1, so a script can tell a wrong command line from a refused
// session.
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: korvali-console PATH\n"
    "Attaches this terminal to the console of a door started with\n"
    "DOOR_CONSOLE=unix:PATH (or --console=unix:PATH): shows the door's local\n"
    "screen and sends your keys to it as the sysop's keyboard (F-keys, Alt and\n"
    "Shift combinations included).\n"
    "\n"
    "  Ctrl-]   detach; the door goes on (closing the terminal does the same)\n"
    "\n"
    "One sysop at a time: a second attach is refused. Exit status: 0 after a\n"
    "detach or the door's end, 1 when no door serves PATH or it refused, 2 for\n"
    "a wrong command line.\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

int usageError(std::string_view message) {
  // The precision limits the print to the view's own length, since a string_view need not end in a
  // NUL.
  std::fprintf(stderr, "korvali-console: %.*s. Try 'korvali-console --help'.\n",
               static_cast<int>(message.size()), message.data());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // The words are read before they are counted, so "PATH --help" shows the text instead of
  // complaining about two arguments.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("korvali-console %s\n", KORVALI_VERSION);
      return 0;
    }
    // A socket path never starts with "-": "./-x" names one that does.
    if (word.starts_with("-")) return usageError("unknown option " + std::string(word));
  }
  // argc counts the program's name too, so exactly one PATH makes it 2.
  if (argc != 2) return usageError(argc < 2 ? "no socket PATH" : "one socket PATH only");
  std::string path = argv[1];
  // The value of DOOR_CONSOLE works as it stands.
  if (path.starts_with("unix:")) path.erase(0, 5);
  // "unix:/tmp/door" arrives here as "/tmp/door", a bare path unchanged; the session's result
  // becomes the exit status.
  return korvali_console::runConsole(path);
}
