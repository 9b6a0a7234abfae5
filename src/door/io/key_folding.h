#pragma once
// Folding of extended keystrokes (character 0 and a scan code) into one key
// byte, so that every key the door reads fits a byte.

#include <cstdint>

namespace door::io {

// The key byte for an extended keystroke with this scan code: scan code plus
// 128 for the Alt letters, function and cursor keys; F11/F12 and their
// shifted forms (128..140) plus 6; anything else unchanged.
std::uint8_t foldScanCode(std::uint8_t scanCode);

}  // namespace door::io
