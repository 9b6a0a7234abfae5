/*
 * Checks a table of scan codes, chosen mostly at the edges of the folded ranges, against the key
 * codes foldScanCode returns for them.
 */
#include <gtest/gtest.h>

#include "door/io/key_folding.h"

namespace door::io {
namespace {

// Both fields are int so that a failed check prints numbers; a std::uint8_t would be printed as a
// character.
struct Fold {
  int scanCode;
  int key;
};

TEST(KeyFolding, StandardKeysFoldToTheirDoorCodes) {
  // Most folded codes are the scan code plus 128, as 72 gives 200, while codes between the ranges
  // pass unchanged, as 26 does. From 128 to 138 the listed codes gain 6 instead, so 133 gives 139.
  // That is why 137 and 15 both end up as 143, and 138 and 16 both as 144.
  const Fold folds[] = {
      {15, 143},                                                  // Shift-Tab
      {16, 144},                                                  // Alt-Q
      {25, 153},  {26, 26},   {29, 29},                           // ends of the Alt letter rows
      {30, 158},                                                  // Alt-A
      {38, 166},  {39, 39},   {43, 43},   {44, 172},              // Alt-Z
      {50, 178},  {51, 51},   {58, 58},   {59, 187},  {68, 196},  // F1, F10
      {69, 69},   {70, 70},   {71, 199},  {72, 200},  {73, 201},  // Home, Up, PgUp
      {74, 74},   {75, 203},  {76, 76},   {77, 205},  {78, 78},
      {79, 207},  {80, 208},  {81, 209},  {82, 210},  {83, 211},  // End .. Del
      {84, 212},                                                  // Shift-F1
      {94, 222},                                                  // Ctrl-F1
      {104, 232},                                                 // Alt-F1
      {120, 248},                                                 // Alt-1
      {127, 255}, {128, 134}, {133, 139}, {134, 140},             // F11, F12
      {137, 143}, {138, 144},                                     // Ctrl-F11, Ctrl-F12 coincide
      {140, 146}, {141, 141}, {255, 255}, {0, 0},     {14, 14},
  };
  for (const Fold& f : folds) {
    EXPECT_EQ(foldScanCode(static_cast<std::uint8_t>(f.scanCode)), f.key) << "scan " << f.scanCode;
  }
}

}  // namespace
}  // namespace door::io
