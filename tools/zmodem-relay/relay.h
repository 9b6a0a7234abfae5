#pragma once
// The relay between a door's line and a receiving program on a pty: bytes
// pass both ways, telnet framing is taken off and put back when the door
// speaks telnet, and bytes are corrupted on a seed at a given rate in the
// chosen directions.

#include <cstdint>
#include <string>
#include <vector>

namespace zmodem_relay {

enum class Direction { kToProgram, kToDoor, kBoth };

struct RelayOptions {
  std::string connect;           // HOST:PORT of a door listening on TCP
  int doorFd = -1;               // or a descriptor already connected to the door
  bool telnet = false;           // the door's line speaks telnet
  std::uint32_t errorEvery = 0;  // one corrupted byte per this many on average; 0 none
  std::uint32_t seed = 1;
  Direction direction = Direction::kBoth;
  // Start the program only once the door has sent this (its "rz\r"), as a
  // terminal program starts its receiver; what came before is dropped.
  std::string waitFor;
  // When set: one line per corrupted byte (direction, offset in that
  // direction's stream, byte before and after), and each direction's bytes
  // as the other end got them.
  std::string logPath;
  std::string teeToProgram;
  std::string teeToDoor;
  std::vector<std::string> program;  // the receiver and its arguments
};

// Parses the command line; an empty error on success.
std::string parseRelayOptions(int argc, char** argv, RelayOptions& options);

// Runs the program and relays until it ends; its exit code (or 128 plus
// the signal that ended it), or 125 when it could not be set up.
int runRelay(const RelayOptions& options);

}  // namespace zmodem_relay
