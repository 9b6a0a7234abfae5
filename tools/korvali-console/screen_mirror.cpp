/*
 * Replays the door's screen frames on this program's own emulated video BIOS and text console.
 * applyScreenFrame() checks each payload's size, then passes it to helpers that check the mode,
 * cursor or window against the current screen. A Screen frame sets the row count that later Row,
 * Cursor and Window frames are measured by. Positions arrive counted from 0, while the console's
 * rows and windows count from 1.
 */
#include "screen_mirror.h"

#include <array>
#include <vector>

#include "platform/bios/video.h"
#include "platform/console/text_console.h"

namespace korvali_console {
namespace {

namespace wire = platform::host::console_wire;
namespace bios = platform::bios;
namespace console = platform::console;

constexpr std::uint8_t kCursorStart = 6;
constexpr std::uint8_t kCursorEnd = 7;
constexpr std::uint8_t kCursorHiddenBit = 0x20;

// 25, 43 or 50 rows, set as the door sets them.
bool setRows(int rows) {
  // An unchanged height skips the mode set, so a repeated Screen frame only rewrites cells.
  if (rows == console::screenRows()) return true;
  switch (rows) {
    case 25:
      bios::setVideoAdapter(bios::VideoAdapter::kVga);
      bios::setVideoMode(bios::kModeColour80);
      return true;
    case 43:
      bios::setVideoAdapter(bios::VideoAdapter::kEga);
      bios::setVideoMode(bios::kModeColour80);
      // The font is loaded after the mode is set. Its 8-line characters give 43 rows on the EGA's
      // 350 scan lines and 50 on the VGA's 400, which is why the adapter is chosen first.
      bios::loadFont8x8();
      return console::screenRows() == 43;
    case 50:
      bios::setVideoAdapter(bios::VideoAdapter::kVga);
      bios::setVideoMode(bios::kModeColour80);
      bios::loadFont8x8();
      return console::screenRows() == 50;
    default:
      return false;
  }
}

// Cells are byte pairs, so column 3 is read from bytes 6 and 7. The caller must have checked that
// a whole row is there.
void setRow(int row, const std::uint8_t* cells) {
  console::Row r{};
  for (std::size_t column = 0; column < r.size(); ++column) {
    r[column] = console::Cell{cells[2 * column], cells[2 * column + 1]};
  }
  console::writeRow(row + 1, r);
}

bool setCursor(std::uint8_t row, std::uint8_t column, std::uint8_t flags) {
  if (row >= console::screenRows() || column >= console::kColumns) return false;
  bios::setCursorPosition(row, column);
  const bool hidden = (flags & wire::kCursorHidden) != 0;
  // Hiding sets a bit in the start line and keeps the shape: 6 becomes 0x26.
  bios::setCursorShape(
      hidden ? static_cast<std::uint8_t>(kCursorStart | kCursorHiddenBit) : kCursorStart,
      kCursorEnd);
  return true;
}

// The door's window, so the last screen printed leaves the status bar's
// rows above it out as the door's does. Setting a window homes the
// cursor; the door's cursor stays where it was.
bool setWindow(const std::vector<std::uint8_t>& p) {
  if (p.size() != wire::kWindowBytes) return false;
  // All four edges are inclusive: 0, 0, 79, 22 becomes columns 1 to 80 and rows 1 to 23, which
  // fits a 25-row screen.
  const int left = p[0] + 1;
  const int top = p[1] + 1;
  const int right = p[2] + 1;
  const int bottom = p[3] + 1;
  if (left > right || top > bottom || right > console::kColumns || bottom > console::screenRows()) {
    return false;
  }
  const int row = bios::cursorRow();
  const int column = bios::cursorColumn();
  console::setWindow(left, top, right, bottom);
  bios::setCursorPosition(row, column);
  return true;
}

}  // namespace

bool applyScreenFrame(const wire::Frame& frame) {
  const auto& p = frame.payload;
  switch (frame.type) {
    case wire::FrameType::kScreen: {
      if (p.size() < wire::kScreenHeaderBytes) return false;
      const int rows = p[0];
      // The size is compared before setRows() runs, so a payload of the wrong length is refused
      // without changing the video mode.
      if (p.size() != wire::kScreenHeaderBytes + static_cast<std::size_t>(rows) * wire::kRowBytes ||
          !setRows(rows)) {
        return false;
      }
      for (int row = 0; row < rows; ++row) {
        setRow(row, p.data() + wire::kScreenHeaderBytes +
                        static_cast<std::size_t>(row) * wire::kRowBytes);
      }
      // The cursor comes last, once the new height is in force and the cells are written. If it
      // lies outside, the frame is refused although the rows have already been drawn.
      return setCursor(p[1], p[2], p[3]);
    }
    case wire::FrameType::kRow:
      if (p.size() != wire::kRowFrameBytes || p[0] >= console::screenRows()) return false;
      setRow(p[0], p.data() + 1);
      return true;
    case wire::FrameType::kCursor:
      return p.size() == wire::kCursorBytes && setCursor(p[0], p[1], p[2]);
    case wire::FrameType::kWindow:
      return setWindow(p);
    default:
      return false;
  }
}

}  // namespace korvali_console
