#pragma once
// The local console on the host: what the sysop sees and types. When the
// output descriptor is a terminal, the text console is rendered on it
// (terminal_renderer.h); otherwise a plain transcript of teletype output is
// written there (transcript.h). Keys come from the input descriptor: from a
// terminal (put in raw mode) they are decoded from its escape sequences and
// UTF-8; from a pipe or file the bytes are keys as they stand.
//
// Start it before the door installs its exit handlers: its own handler
// then runs last, after the door's shutdown has written its last words.

namespace platform::host {

struct LocalConsoleOptions {
  int inputFd = 0;   // -1: no local keyboard (the caller's line is stdin)
  int outputFd = 1;  // -1: nowhere (the caller's line is stdout)
  // With no output: where the sysop's lines (console::putLine) go instead,
  // as lineForLog writes them; -1 for nowhere.
  int logFd = -1;
};

void startLocalConsole(const LocalConsoleOptions& options = {});

// Gives the terminal back (or flushes the transcript) and stops watching
// the input. The program puts it in its exit chain; it also runs at
// process exit. Idempotent.
void stopLocalConsole();

// True while a terminal shows the console.
bool localConsoleRendering();

}  // namespace platform::host
