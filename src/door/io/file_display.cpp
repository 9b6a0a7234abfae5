#include "door/io/file_display.h"

#include <cstdint>
#include <string>

#include "base/control_chars.h"
#include "door/core/door_session.h"
#include "door/io/caller_port.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "door/screen/ansi_interpreter.h"
#include "door/screen/file_services.h"
#include "door/screen/shared_text_file.h"
#include "platform/dos/process.h"
#include "serial/port.h"

namespace door::io {
namespace {

constexpr int kOpenAttempts = 11;
constexpr std::size_t kMaxNameLength = 79;
using base::kCr;
constexpr char kEndOfText = '\x1a';  // Ctrl-Z
constexpr std::string_view kMorePrompt = "More [Y/n] >";

std::string_view cutName(std::string_view name) {
  return name.substr(0, kMaxNameLength);
}

template <typename T>
T checked(const platform::dos::Result<T>& result) {
  platform::dos::ioCheck(result.error);
  return result.value;
}

bool carrierGone(const core::DoorSession& s) {
  return s.carrierCheck && !s.localMode && callerPort != nullptr &&
         !serial::portCarrier(callerPort);
}

// Not at the file's end: the byte just sent ended its line when the next
// one is CR or Ctrl-Z.
bool lineEndsHere(screen::SharedTextFile& file) {
  const std::uint8_t next = checked(screen::peekChar(file));
  return next == kCr || next == kEndOfText;
}

enum class Answer : bool { kContinue, kStop };

Answer askMore() {
  saveCursor();
  doorWrite(kMorePrompt);
  const std::uint8_t key = readKey();
  if (key == 'N' || key == 'n') {
    doorNewLine();
    return Answer::kStop;
  }
  restoreCursor();  // the next line overwrites the prompt
  return Answer::kContinue;
}

}  // namespace

bool openDisplayFile(screen::SharedTextFile& file) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (screen::resetText(file) == platform::dos::kOk) return true;
  }
  return false;
}

void showFile(std::string_view name, Paging paging) {
  const std::string base(cutName(name));
  if (screen::fileExists(base)) {
    showTextFile(base, paging);
    return;
  }
  if (core::session().ansiEnabled && screen::fileExists(base + ".ANS")) {
    showTextFile(base + ".ANS", paging);
  } else if (screen::fileExists(base + ".ASC")) {
    showTextFile(base + ".ASC", paging);
  }
}

void showTextFile(std::string_view name, Paging paging) {
  screen::SharedTextFile file;
  // Deny none: other nodes may show the same screen at the same time.
  screen::assignSharedText(file, cutName(name), screen::OthersRead::kAllow,
                           screen::OthersWrite::kAllow);
  if (!openDisplayFile(file)) return;

  const core::DoorSession& s = core::session();
  // The pause comes after screenLines - 1 lines. The 8-bit line count is
  // compared with the 16-bit value, so no drop file (0 lines, 65535 here)
  // never pauses.
  const auto pageLines = static_cast<std::uint16_t>(s.drop.screenLines() - 1u);
  std::uint8_t lines = 0;
  const auto finish = [&file] { platform::dos::ioCheck(screen::closeText(file)); };

  // The end is looked for once a byte: what ends the file ends its line.
  bool atEnd = checked(screen::textEof(file));
  while (!atEnd) {
    if (carrierGone(s)) {  // the next key wait reports it
      finish();
      return;
    }
    char c = 0;
    platform::dos::ioCheck(screen::readChar(file, c));
    if (!s.localMode) sendCallerByte(static_cast<std::uint8_t>(c));
    screen::ansiPutChar(c);

    // Most bytes have the next one in the buffer: no I/O to look at it.
    const int next = screen::bufferedChar(file);
    if (next >= 0) {
      atEnd = next == kEndOfText;
      if (!atEnd && next != kCr) continue;
    } else {
      atEnd = checked(screen::textEof(file));
      if (!atEnd && !lineEndsHere(file)) continue;
    }
    platform::dos::ioCheck(screen::skipLine(file));
    doorNewLine();
    ++lines;
    if (paging == Paging::kOn && lines == pageLines) {
      if (askMore() == Answer::kStop) {
        finish();
        purgeInput();
        return;
      }
      lines = 0;
    }
    atEnd = checked(screen::textEof(file));
  }
  finish();
}

}  // namespace door::io
