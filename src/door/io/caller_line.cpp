/*
 * Holds the one installed line; a default object lets callerLine() work before any install.
 */
#include "door/io/caller_line.h"

namespace door::io {
namespace {

CallerLine noLine;
CallerLine* installed = &noLine;

}  // namespace

void installCallerLine(CallerLine* line) {
  installed = line != nullptr ? line : &noLine;
}

CallerLine& callerLine() {
  return *installed;
}

}  // namespace door::io
