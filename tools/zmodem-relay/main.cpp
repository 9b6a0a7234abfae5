// zmodem-relay [--connect=HOST:PORT | --fd=N] [--telnet] [--error-every=N]
//              [--seed=S] [--direction=to-program|to-door|both] [--log=FILE]
//              [--tee-to-program=FILE] [--tee-to-door=FILE] -- PROGRAM [ARGS]

#include <cstdio>
#include <string_view>

#include "relay.h"

namespace {

constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: zmodem-relay [--connect=HOST:PORT | --fd=N] [--telnet] [--wait-for=TEXT]\n"
    "         [--error-every=N] [--seed=S] [--direction=to-program|to-door|both]\n"
    "         [--log=FILE] [--tee-to-program=FILE] [--tee-to-door=FILE]\n"
    "         -- PROGRAM [ARGS...]\n"
    "Runs PROGRAM (a receiver such as rz) on a pty of its own and relays its\n"
    "bytes to and from a door's line: a TCP connection to HOST:PORT or the\n"
    "descriptor N, with telnet framing taken off and put back with --telnet.\n"
    "\n"
    "  --wait-for=TEXT       start PROGRAM once the door has sent TEXT (\\r for CR)\n"
    "  --error-every=N       corrupt one byte in N on average (default: none)\n"
    "  --seed=S              the seed of the corruption (default 1)\n"
    "  --direction=WHICH     the bytes corrupted: to-program, to-door or both\n"
    "  --log=FILE            one line per corrupted byte\n"
    "  --tee-to-program=FILE, --tee-to-door=FILE\n"
    "                        each direction's bytes as the other end got them\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Exit status: PROGRAM's own, or 128 plus the signal that ended it; 127 when\n"
    "PROGRAM could not be started, 125 when the door's line or the pty could not\n"
    "be set up; 2 a wrong command line.\n";

}  // namespace

int main(int argc, char** argv) {
  // Everything after "--" is the program's own.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("zmodem-relay %s\n", KORVALI_VERSION);
      return 0;
    }
  }
  zmodem_relay::RelayOptions options;
  const std::string error = zmodem_relay::parseRelayOptions(argc, argv, options);
  if (!error.empty()) {
    std::fprintf(stderr, "zmodem-relay: %s. Try 'zmodem-relay --help'.\n", error.c_str());
    return kExitUsage;
  }
  return zmodem_relay::runRelay(options);
}
