#pragma once
// The keys that answer the wall's questions.

#include <cstdint>
#include <initializer_list>

namespace wall {

// Reads keys until one of the accepted ones comes and returns it; letters
// count in either case (returned in upper case), every other key is
// ignored without echo.
std::uint8_t readAnswer(std::initializer_list<std::uint8_t> accepted);

}  // namespace wall
