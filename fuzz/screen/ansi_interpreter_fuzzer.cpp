// Random bytes into the local ANSI interpreter. Input: one byte choosing
// the console window, one byte choosing a split point, then the bytes to
// show. The cursor must stay inside the window after every byte, and the
// bytes fed in two pieces must leave the same screen as fed whole.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "door/screen/ansi_interpreter.h"
#include "platform/bios/speaker.h"
#include "platform/console/text_console.h"
#include "platform/hw/clock.h"

namespace {

namespace console = platform::console;
namespace screen = door::screen;

struct Corners {
  int left, top, right, bottom;
};

constexpr Corners kWindows[] = {
    {1, 1, 80, 25},   // whole screen
    {1, 1, 80, 24},   // above a status line
    {11, 5, 40, 10},  // a small box
    {1, 25, 80, 25},  // one line
};

struct Screen {
  std::vector<std::uint8_t> cells;
  int x, y;
  std::uint8_t attribute;
  screen::SgrModes modes;
  bool operator==(const Screen&) const = default;
};

Screen capture() {
  const screen::AnsiInterpreter& a = screen::ansiInterpreter();
  return Screen{console::snapshotBin(), console::whereX(), console::whereY(),
                console::textAttribute(), screen::SgrModes{a.reverseOn, a.boldOn, a.blinkOn}};
}

void fresh(const Corners& w) {
  console::reset();
  screen::ansiResetAll();
  platform::bios::clearRecordedTones();
  console::setWindow(w.left, w.top, w.right, w.bottom);
}

void checkInvariants() {
  const console::Window w = console::window();
  const int x = console::whereX();
  const int y = console::whereY();
  if (x < 1 || x > w.width() || y < 1 || y > w.height()) std::abort();
  const screen::AnsiInterpreter& a = screen::ansiInterpreter();
  if (a.ansiState > screen::kAnsiDigits) std::abort();
  if (a.paramIndex < 1 || a.paramIndex > screen::kAnsiMaxParams) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Bells advance the test clock instead of sleeping.
  platform::hw::useTestClock({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Corners& w = kWindows[data[0] % std::size(kWindows)];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t split = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);

  fresh(w);
  for (char c : bytes) {
    screen::ansiPutChar(c);
    checkInvariants();
  }
  const Screen whole = capture();

  fresh(w);
  screen::ansiPutString(bytes.substr(0, split));
  screen::ansiPutString(bytes.substr(split));
  if (!(capture() == whole)) std::abort();
  return 0;
}
