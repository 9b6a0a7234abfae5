#pragma once
// Ending the program with a message and an exit code. The exit chain (drop
// file written back, output drained, port closed, screen restored) runs
// after both.

#include <cstdint>
#include <string_view>

namespace door::io {

// Tells only the local console: the message with a bell, then
// "Error code: " and the code.
[[noreturn]] void fatalLocal(std::uint8_t code, std::string_view message);

// Tells the caller too: the message with a bell as a door line, then
// "Exit code: " and the code on the local console.
[[noreturn]] void fatalToCaller(std::uint8_t code, std::string_view message);

}  // namespace door::io
