/*
 * Borrows the two status bar rows to ask the sysop for a file name, then acts on that file. Both
 * commands go through readPromptName, which draws the prompt with drawBarPage, edits the name key
 * by key and puts the bar page back before it returns. An empty name is the sign for cancelled,
 * and a file that does not exist is passed over silently.
 */
#include "door/core/file_prompt.h"

#include <string>

#include "base/control_chars.h"
#include "door/core/send_file_command.h"
#include "door/core/status_bar.h"
#include "door/files/file_services.h"
#include "door/io/bar_text.h"
#include "door/io/file_display.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "door/screen/cursor.h"
#include "door/screen/text_format.h"
#include "door/session/door_session.h"
#include "platform/console/text_console.h"

namespace door::core {
namespace {

namespace console = platform::console;

constexpr int kRuleWidth = 80;
constexpr char kRule = '\xc4';
constexpr char kFieldDot = '\xfa';
// The field line starts with " [^", and the caret takes no cell when drawn, so the blank and the
// bracket fill columns 1 and 2 and the first dot stands in column 3.
constexpr int kFieldColumn = 3;

using base::kBs;
using base::kCr;
using base::kEsc;
constexpr std::uint8_t kFirstAccepted = 32;
constexpr std::uint8_t kLastAccepted = 154;

}  // namespace

BarLines promptLines(std::string_view title) {
  const base::Text centred = screen::centreText(title, kRuleWidth, kRule);
  std::string line1(1, ' ');
  line1.append(centred.view());
  std::string line2(" [^");
  line2.append(kPromptLength, kFieldDot);
  line2.append("^]");
  return {line1, line2};
}

PromptText readPromptName(std::string_view title) {
  session::DoorSession& s = session::session();
  const BarLines lines = promptLines(title);
  drawBarPage(lines.line1, lines.line2);
  // Has to follow drawBarPage, which saves and restores through the same place and may shift the
  // saved row when it opens the bar.
  io::saveLocalCursor();
  console::setTextAttribute(io::barAttribute(s.barHighlightColour, s.barBackground));
  screen::setCursorXY(kFieldColumn, io::kBarRow2);

  PromptText name;
  for (;;) {
    const std::uint8_t key = io::readLocalKey();
    // Keys without a character (arrows, function keys) do nothing here.
    if (io::lastKeyExtended) continue;
    if (key == kCr) break;
    // Esc throws away what was typed, so callers cannot tell it from Enter on an empty field; both
    // mean do nothing.
    if (key == kEsc) {
      name.clear();
      break;
    }
    if (key == kBs) {
      if (!name.empty()) {
        name.pop_back();
        // Steps back, puts the field dot over the character and steps back again, so the cursor
        // stands where the next character goes.
        console::putString("\x08\xfa\x08");
      }
    } else if (key >= kFirstAccepted && key <= kLastAccepted && !name.full()) {
      name.push_back(static_cast<char>(key));
      console::putChar(static_cast<char>(key));
    }
  }

  io::restoreLocalCursor();
  showBarPage(s.barPage);
  return name;
}

void typeFilePrompt() {
  const PromptText name = readPromptName(kTypeFileTitle);
  // The empty test comes first, so a cancelled prompt never reaches the file lookup.
  if (name.empty() || !files::fileExists(name)) return;
  io::doorNewLine();
  io::showFile(name, io::Paging::kOn);
}

void sendFilePrompt() {
  const PromptText name = readPromptName(kSendFileTitle);
  if (name.empty() || !files::fileExists(name)) return;
  runSendFileCommand(name);
}

}  // namespace door::core
