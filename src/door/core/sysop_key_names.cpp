/*
 * Turns a folded key code and the Shift state into a readable label for the trace. Function keys
 * are computed from their ranges and the rest are looked up in two tables, one of them used only
 * with Shift. The tests run in the same order as those in handleSysopKey, so a key added or moved
 * there needs the same change here.
 */
#include "door/core/sysop_key_names.h"

#include <array>
#include <string_view>

#include "door/core/sysop_keys.h"

namespace door::core {
namespace {

namespace key = sysop_key;

struct Named {
  std::uint8_t key;
  std::string_view name;
};

// Acted on only while Shift is held.
constexpr std::array<Named, 10> kShifted = {{
    {key::kInsert, "Shift-Insert (VIP on or off)"},
    {key::kDelete, "Shift-Delete (kill flag on or off)"},
    {key::kHome, "Shift-Home (bell to the caller)"},
    {key::kEnd, "Shift-End (25 or 43/50 lines)"},
    {key::kPgUp, "Shift-PgUp (access level up)"},
    {key::kPgDn, "Shift-PgDn (access level down)"},
    {key::kUp, "Shift-Up (one minute more)"},
    {key::kDown, "Shift-Down (one minute less)"},
    {key::kRight, "Shift-Right (five minutes more)"},
    {key::kLeft, "Shift-Left (five minutes less)"},
}};

constexpr std::array<Named, 8> kAlt = {{
    {key::kAltF10, "Alt-F10 (every conference on or off)"},
    {key::kAltC, "Alt-C (chat)"},
    {key::kAltQ, "Alt-Q (throw the caller out)"},
    {key::kAltH, "Alt-H (hang up)"},
    {key::kAltG, "Alt-G (line noise to the caller)"},
    {key::kAltT, "Alt-T (type a file)"},
    {key::kAltZ, "Alt-Z (send a file)"},
    {key::kAltS, "Alt-S (clear the local screen)"},
}};

}  // namespace

std::string sysopKeyName(std::uint8_t k, bool shifted) {
  if (k >= key::kF1 && k < key::kF10) {
    // Code 189 gives 189 - 187 + 1 = 3, so "F3 (status bar page 3)".
    const std::string n = std::to_string(k - key::kF1 + 1);
    return "F" + n + " (status bar page " + n + ")";
  }
  if (k == key::kF10) return "F10 (status bar off)";
  // A miss falls through, so Alt-C is still named while Shift is held; Up without Shift ends as
  // "key 200 (not a sysop key)".
  if (shifted) {
    for (const Named& named : kShifted) {
      if (named.key == k) return std::string(named.name);
    }
  }
  if (k >= key::kAltF1 && k <= key::kAltF9) {
    const std::string n = std::to_string(k - key::kAltF1 + 1);
    return "Alt-F" + n + " (conference " + n + " on or off)";
  }
  for (const Named& named : kAlt) {
    if (named.key == k) return std::string(named.name);
  }
  return "key " + std::to_string(k) + (shifted ? " with Shift" : "") + " (not a sysop key)";
}

}  // namespace door::core
