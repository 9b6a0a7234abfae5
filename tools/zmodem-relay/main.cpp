// zmodem-relay [--connect=HOST:PORT | --fd=N] [--telnet] [--error-every=N]
//              [--seed=S] [--direction=to-program|to-door|both] [--log=FILE]
//              [--tee-to-program=FILE] [--tee-to-door=FILE] -- PROGRAM [ARGS]

#include <cstdio>

#include "relay.h"

// Reads the command line into RelayOptions and hands over to runRelay, whose result becomes the
// exit code. Any text from parseRelayOptions means the options cannot be used: it is printed to
// stderr with the usage, and the exit code is 2 before anything is connected or started.
int main(int argc, char** argv) {
  zmodem_relay::RelayOptions options;
  const std::string error = zmodem_relay::parseRelayOptions(argc, argv, options);
  if (!error.empty()) {
    std::fprintf(stderr,
                 "zmodem-relay: %s\n"
                 "usage: zmodem-relay [--connect=HOST:PORT | --fd=N] [--telnet] [--wait-for=TEXT]\n"
                 "         [--error-every=N] [--seed=S] [--direction=to-program|to-door|both]\n"
                 "         [--log=FILE] [--tee-to-program=FILE] [--tee-to-door=FILE]\n"
                 "         -- PROGRAM [ARGS...]\n",
                 error.c_str());
    return 2;
  }
  return zmodem_relay::runRelay(options);
}
