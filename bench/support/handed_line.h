#pragma once
// The caller's line a board hands the door as descriptor 3 in the remote
// benchmarks: a socket pair, or a pty whose slave is raw.

namespace bench_support {

enum class LineKind { kPty, kSocket };

// The caller's end and the end handed to the process.
struct Line {
  int caller = -1;
  int handed = -1;
};

// Aborts when there is none.
Line openLine(LineKind kind);

const char* name(LineKind kind);

}  // namespace bench_support
