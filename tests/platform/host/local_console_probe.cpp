// A door-like program for the process tests of the local console: it draws
// a line, then reads keys with the BIOS keyboard and reports each on stderr
// with the CPU time it has used, as does its exit handler.
//
//   local_console_probe [keys [error|font]]   reads that many keys
//       (default 1), then exits with 0 (or ends with run-time error 5);
//       with font, it starts in 50 lines with text on row 40 and goes back
//       to 25 lines after the first key

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bios/idle.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"
#include "platform/host/local_console.h"
#include "platform/host/poll.h"

namespace {

long cpuMicroseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000L + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

void report(const std::string& line) {
  const std::string text = line + " cpu=" + std::to_string(cpuMicroseconds()) + "\n";
  [[maybe_unused]] const ssize_t ignored = write(2, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform;
  const int keys = argc > 1 ? std::atoi(argv[1]) : 1;
  const std::string mode = argc > 2 ? argv[2] : "";
  host::installSignalHandling([](std::string_view) { dos::exitProgram(host::kSignalExitCode); });
  bios::installIdleService(host::pollOnce);
  host::startLocalConsole();
  dos::installExitHandler(host::stopLocalConsole);
  dos::installExitHandler([] { report("exit"); });

  console::setTextAttribute(0x1E);
  console::putString("\x01 Hello\r\n");
  console::setTextAttribute(0x07);
  if (mode == "font") {
    bios::loadFont8x8();
    console::gotoXY(1, 40);
    console::putString("Row forty");
  }
  console::gotoXY(5, 3);
  for (int i = 0; i < keys; ++i) {
    if (i == 1 && mode == "font") bios::setVideoMode(bios::kModeColour80);
    report("ready");
    const std::uint16_t key = bios::readKey();
    char text[32];
    std::snprintf(text, sizeof text, "key %04x shift %02x", key, bios::shiftState());
    report(text);
  }
  if (mode == "error") dos::runtimeError(5);
  dos::exitProgram(0);
}
