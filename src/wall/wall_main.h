#pragma once
// The wall's main line: runs once after the door runtime has started, shows
// the wall, takes at most one liner and ends the program with exit code 0.

namespace wall {

[[noreturn]] void wallMain();

}  // namespace wall
