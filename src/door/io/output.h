#pragma once
// Everything the door shows the caller goes through doorWrite: colour codes
// translated for the caller's mode, the bytes sent to the caller's port
// (unless local) and the same text shown on the local console.

#include <cstdint>
#include <string_view>

namespace door::io {

// Translates, sends and shows the text (its first 255 characters); adds
// no line end. A text that translates to nothing sends and shows nothing.
void doorWrite(std::string_view text);
// As doorWrite, with CR LF appended after the translation.
void doorWriteLine(std::string_view text);
void doorNewLine();

// Waits until the caller's port takes a byte, then queues it there.
void sendCallerByte(std::uint8_t byte);

// Gives the rest of the time slice away (to the host).
void yieldTimeSlice();

// Screen control, sent whether or not the caller has ANSI.
void clearScreen();
void saveCursor();
void restoreCursor();
// Column and row 1..255.
void goToXY(std::uint8_t column, std::uint8_t row);

}  // namespace door::io
