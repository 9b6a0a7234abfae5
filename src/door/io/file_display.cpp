#include "door/io/file_display.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/control_chars.h"
#include "door/files/file_services.h"
#include "door/files/shared_text_file.h"
#include "door/io/caller_port.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "door/screen/ansi_interpreter.h"
#include "door/session/door_session.h"
#include "platform/dos/process.h"
#include "serial/port.h"

namespace door::io {
namespace {

constexpr int kOpenAttempts = 11;
constexpr std::size_t kMaxNameLength = 79;
using base::kBel;
using base::kCr;
using base::kLf;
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

// Where a display's bytes go. The switches are set at start-up and the
// caller's port is open for the whole visit, so they are read once a
// display, not once a byte.
struct Route {
  bool toCaller = false;
  bool watchCarrier = false;
  bool quietLocally = false;  // bells go to the caller only
};

Route routeOf(const session::DoorSession& s) {
  const bool remote = !s.localMode && callerPort != nullptr;
  return {.toCaller = remote,
          .watchCarrier = remote && s.carrierCheck,
          .quietLocally = s.quietMode};
}

bool carrierGone(Route route) {
  return route.watchCarrier && !serial::portCarrier(callerPort);
}

// The caller's share of one line. The room in the port's ring only grows
// while these bytes alone go into it (interrupt service takes them out),
// so room counted once covers that many bytes: the same as asking
// portCanSend before each of them, as sendCallerByte does.
class LineSender {
 public:
  void send(std::uint8_t byte) {
    if (room_ == 0) room_ = roomNow();
    --room_;
    serial::portPutByte(callerPort, byte);
  }

 private:
  static std::uint16_t roomNow() {
    waitCallerPortRoom();  // returns at once while the port has room
    return std::max<std::uint16_t>(serial::portOutputFree(callerPort), 1);
  }

  std::uint16_t room_ = 0;
};

// One byte of the file to the caller and to the local console, as it is;
// in quiet mode a bell is the caller's alone, as for the door's own text
// (the local bell takes a quarter of a second).
void showByte(Route route, LineSender& sender, char c) {
  if (route.toCaller) sender.send(static_cast<std::uint8_t>(c));
  if (c != kBel || !route.quietLocally) screen::ansiPutChar(c);
}

// A byte that starts a line: a bare LF there is an empty line of an LF
// file, and goes out as the CR LF of its CR LF form.
void showFirstByte(Route route, LineSender& sender, char c, std::uint8_t previous) {
  if (c == kLf && previous != kCr) showByte(route, sender, kCr);
  showByte(route, sender, c);
}

// A file written with bare LF line ends (as Linux editors write them) is
// shown as its CR LF form would be: its LF ends a line where CR LF would,
// and an LF that stands for a CR LF goes out as one. Only the LF of a
// CR LF pair is the file's own.
bool endsLine(std::uint8_t next, std::uint8_t sent) {
  return next == kCr || next == kEndOfText || (next == kLf && sent != kCr);
}

// Not at the file's end: the byte just sent ended its line when the next
// one starts a line end.
bool lineEndsHere(files::SharedTextFile& file, std::uint8_t sent) {
  return endsLine(checked(files::peekChar(file)), sent);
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

bool openDisplayFile(files::SharedTextFile& file) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (files::resetText(file) == platform::dos::kOk) return true;
  }
  return false;
}

void showFile(std::string_view name, Paging paging) {
  const std::string base(cutName(name));
  if (files::fileExists(base)) {
    showTextFile(base, paging);
    return;
  }
  if (session::session().ansiEnabled && files::fileExists(base + ".ANS")) {
    showTextFile(base + ".ANS", paging);
  } else if (files::fileExists(base + ".ASC")) {
    showTextFile(base + ".ASC", paging);
  }
}

void showTextFile(std::string_view name, Paging paging) {
  files::SharedTextFile file;
  // Deny none: other nodes may show the same screen at the same time.
  files::assignSharedText(file, cutName(name), files::OthersRead::kAllow,
                           files::OthersWrite::kAllow);
  if (!openDisplayFile(file)) return;

  const session::DoorSession& s = session::session();
  // The pause comes after screenLines - 1 lines. The 8-bit line count is
  // compared with the 16-bit value, so no drop file (0 lines, 65535 here)
  // never pauses.
  const auto pageLines = static_cast<std::uint16_t>(s.drop.screenLines() - 1u);
  std::uint8_t lines = 0;
  const Route route = routeOf(s);
  const auto finish = [&file] { platform::dos::ioCheck(files::closeText(file)); };

  // The end is looked for once a byte: what ends the file ends its line.
  bool atEnd = checked(files::textEof(file));
  // The last byte of the file shown; a line end the door wrote counts as LF.
  std::uint8_t sent = kLf;
  while (!atEnd) {
    if (carrierGone(route)) {  // the next key wait reports it
      finish();
      return;
    }
    char c = 0;
    platform::dos::ioCheck(files::readChar(file, c));
    LineSender sender;
    showFirstByte(route, sender, c, sent);
    sent = static_cast<std::uint8_t>(c);

    // The rest of the line, as far as the buffer holds it, one byte at a
    // time with no I/O: the file's own operations take over at its end.
    const std::uint8_t* const held = file.buffer.data();
    const std::uint8_t* next = held + file.bufferPos;
    const std::uint8_t* const end = held + file.bufferEnd;
    bool carrierWent = false;
    for (; next != end; ++next) {
      const std::uint8_t byte = *next;
      if (endsLine(byte, sent)) break;
      if (carrierGone(route)) {
        carrierWent = true;
        break;
      }
      showByte(route, sender, static_cast<char>(byte));
      sent = byte;
    }
    file.bufferPos = static_cast<std::uint16_t>(next - held);
    if (carrierWent) {
      finish();
      return;
    }
    if (next != end) {
      atEnd = *next == kEndOfText;
    } else {
      atEnd = checked(files::textEof(file));
      if (!atEnd && !lineEndsHere(file, sent)) continue;
    }
    platform::dos::ioCheck(files::skipLine(file));
    doorNewLine();
    sent = kLf;
    ++lines;
    if (paging == Paging::kOn && lines == pageLines) {
      if (askMore() == Answer::kStop) {
        finish();
        purgeInput();
        return;
      }
      lines = 0;
    }
    atEnd = checked(files::textEof(file));
  }
  finish();
}

}  // namespace door::io
