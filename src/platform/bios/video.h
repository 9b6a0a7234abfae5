#pragma once
// BIOS video services (INT 10h) on the text console's video memory.

#include <cstdint>

namespace platform::bios {

inline constexpr std::uint8_t kModeColour80 = 3;
inline constexpr std::uint8_t kModeMono80 = 7;

// AH=0Fh / AH=00h. Setting a mode clears the screen and selects 25 rows.
std::uint8_t videoMode();
void setVideoMode(std::uint8_t mode);

// AX=1112h: the 8x8 font, giving 50 rows (43 on an EGA); mode set undoes it.
void loadFont8x8();

// AH=12h BL=10h. present is false on a CGA/MDA (BL comes back unchanged).
struct EgaInfo {
  bool present = true;
  bool monochrome = false;   // BH
  std::uint8_t memory = 3;   // BL: 0 = 64K .. 3 = 256K
  std::uint8_t switches = 9; // CL
};
EgaInfo egaInformation();

// AH=02h / AH=03h on page 0: absolute position, 0-based.
void setCursorPosition(int row, int column);
int cursorRow();
int cursorColumn();

// AH=01h: start and end scan lines; start bit 5 (0x20) hides the cursor.
void setCursorShape(std::uint8_t startLine, std::uint8_t endLine);
std::uint8_t cursorStartLine();
std::uint8_t cursorEndLine();
bool cursorHidden();

// AH=0Eh teletype and AH=09h character with attribute at the cursor.
void teletype(char c, std::uint8_t attribute);
void writeCharAttribute(char c, std::uint8_t attribute, int count);

}  // namespace platform::bios
