#pragma once
// BIOS video services (INT 10h) on the text console's video memory.

#include <cstdint>

namespace platform::bios {

inline constexpr std::uint8_t kModeMono80Grey = 2;  // 80x25 colour adapter, no colour
inline constexpr std::uint8_t kModeColour80 = 3;
inline constexpr std::uint8_t kModeMono80 = 7;

// The display adapter of the virtual PC (VGA unless a test says
// otherwise). A CGA or MDA has no 8x8 font mode and no EGA information
// call; an MDA has only mode 7, a CGA no mode 7.
enum class VideoAdapter : std::uint8_t { kVga, kEga, kCga, kMda };
void setVideoAdapter(VideoAdapter adapter);  // sets the adapter's start mode
VideoAdapter videoAdapter();

// AH=0Fh / AH=00h. Setting a mode clears the screen, selects 25 rows,
// resets the console window to the whole screen and the cursor to the top
// left with the default shape; the console's text attribute is kept. A mode
// the adapter lacks is ignored.
std::uint8_t videoMode();
void setVideoMode(std::uint8_t mode);

// AX=1112h: the 8x8 font, giving 50 rows on a VGA and 43 on an EGA (nothing
// on a CGA or MDA); the window becomes the whole screen. Mode set undoes it.
void loadFont8x8();

// AH=12h BL=10h. present is false on a CGA/MDA (BL comes back unchanged).
struct EgaInfo {
  bool present = true;
  bool monochrome = false;    // BH
  std::uint8_t memory = 3;    // BL: 0 = 64K .. 3 = 256K
  std::uint8_t switches = 9;  // CL
};
EgaInfo egaInformation();

// AH=02h / AH=03h on page 0: absolute position, 0-based. A position off the
// screen is ignored.
void setCursorPosition(int row, int column);
int cursorRow();
int cursorColumn();

// AH=01h: start and end scan lines; start bit 5 (0x20) hides the cursor.
void setCursorShape(std::uint8_t startLine, std::uint8_t endLine);
std::uint8_t cursorStartLine();
std::uint8_t cursorEndLine();
bool cursorHidden();

// AH=0Eh teletype: the byte at the cursor in the given attribute, the
// cursor advancing, wrapping and scrolling inside the console window (the
// window a text-mode program set, as its run-time library keeps it); CR, LF,
// BS and BEL act as controls.
void teletype(char c, std::uint8_t attribute);
// AH=09h: count copies of the character with the attribute from the cursor
// on (continuing on the next rows, up to the end of the screen); the cursor
// does not move.
void writeCharAttribute(char c, std::uint8_t attribute, int count);

}  // namespace platform::bios
