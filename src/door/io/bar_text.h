#pragma once
// The status bar's positioned writer: plain text on the bar's two rows of
// the local console, in a colour with the monochrome rules. It sits below
// the key reader, which keeps page 2's minutes current; the bar's pages
// themselves are door/core/status_bar.h.

#include <cstdint>
#include <string_view>

namespace door::io {

// Screen rows of the bar, and the column of its marks.
inline constexpr int kBarRow1 = 1;
inline constexpr int kBarRow2 = 2;
inline constexpr int kBarMarkColumn = 78;
// The marks there: one glyph, blinking light green for a VIP caller (page
// 1, row 1), blinking light red for a chat request (page 1, row 2) and for
// a caller to be cut off (page 2, row 2); a blank where a mark is off.
inline constexpr char kBarMark[] = "\x04";
inline constexpr char kBarNoMark[] = " ";
inline constexpr std::uint8_t kBarVipMarkColour = 0x8A;
inline constexpr std::uint8_t kBarAlertMarkColour = 0x8C;
// Page 2's fields: access level (row 1), conference marks and minutes
// left (row 2).
inline constexpr int kBarTimePage = 2;
inline constexpr int kBarAccessColumn = 23;
inline constexpr int kBarConferenceColumn = 7;
inline constexpr int kBarMinutesColumn = 23;

// Writes plain text at a column (1..80) of row 1 or 2, in the colour on the
// background, with the monochrome rules; elsewhere draws nothing. The text
// stops at the right edge.
void drawBarText(std::uint8_t colour, std::uint8_t background, int column, int row,
                 std::string_view text);

// The minutes left in page 2's field, when the bar shows page 2.
void showBarMinutes(std::int16_t minutes);

// The cell attribute of a bar colour on a background: a colour of 16 or
// more is its low four bits blinking; backgrounds have three bits.
std::uint8_t barAttribute(std::uint8_t colour, std::uint8_t background);

// The colour and background drawBarText uses on a monochrome screen.
struct BarColours {
  std::uint8_t colour;
  std::uint8_t background;
  bool operator==(const BarColours&) const = default;
};
BarColours monochromeBarColours(std::uint8_t colour, std::uint8_t background);

// The cursor's window position and the text attribute, kept in the
// session while the bar or a prompt is drawn.
void saveLocalCursor();
void restoreLocalCursor();

}  // namespace door::io
