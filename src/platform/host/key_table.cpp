#include "platform/host/key_table.h"

#include <array>

#include "platform/bios/keyboard.h"

namespace platform::host {
namespace {

struct Forms {
  std::uint16_t plain, shift, ctrl, alt;
};

// Indexed by NamedKey.
constexpr std::array<Forms, 26> kNamedForms = {{
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
}};

// Scan codes of the US keyboard's keys, for ASCII 0x20..0x7E.
constexpr std::array<std::uint8_t, 95> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

constexpr std::uint8_t kScanTwo = 0x03;
constexpr std::uint8_t kScanOne = 0x02;
constexpr std::uint8_t kScanEquals = 0x0D;

// Alt with the digit row gives scan codes 0x78..0x83 instead of 0x02..0x0D.
constexpr std::uint8_t kAltDigitRowOffset = 0x76;

std::uint16_t word(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

}  // namespace

Modifiers modifiersFromParameter(int parameter) {
  if (parameter < 2 || parameter > 16) return {};
  const int bits = parameter - 1;
  return Modifiers{(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

std::uint8_t shiftStateOf(Modifiers m) {
  return static_cast<std::uint8_t>((m.shift ? bios::kLeftShift : 0) | (m.ctrl ? bios::kCtrl : 0) |
                                   (m.alt ? bios::kAlt : 0));
}

std::uint16_t keyWord(NamedKey key, Modifiers m) {
  const Forms& forms = kNamedForms[static_cast<std::size_t>(key)];
  if (m.alt) return forms.alt;
  if (m.ctrl) return forms.ctrl;
  if (m.shift) return forms.shift;
  return forms.plain;
}

std::uint8_t scanCodeOf(std::uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x7E) return kPrintableScan[byte - 0x20u];
  return 0;
}

std::uint16_t asciiKeyWord(std::uint8_t byte) {
  switch (byte) {
    case 0x00:
      return word(kScanTwo, 0);  // Ctrl-@ is Ctrl-2 on the PC
    case 0x08:
    case 0x7F:
      return keyWord(NamedKey::kBackspace, {});
    case 0x09:
      return keyWord(NamedKey::kTab, {});
    case 0x0D:
      return keyWord(NamedKey::kEnter, {});
    case 0x0A:
      return keyWord(NamedKey::kEnter, Modifiers{false, false, true});
    case 0x1B:
      return keyWord(NamedKey::kEsc, {});
    default:
      break;
  }
  if (byte < 0x20) {
    // Ctrl with a letter or with [ \ ] ^ _ : the key of the character 0x40 up.
    return word(scanCodeOf(static_cast<std::uint8_t>(byte + 0x40)), byte);
  }
  if (byte < 0x7F) return word(scanCodeOf(byte), byte);
  return word(0, byte);
}

std::optional<std::uint16_t> altKeyWord(std::uint8_t byte) {
  switch (byte) {
    case 0x08:
    case 0x7F:
      return keyWord(NamedKey::kBackspace, Modifiers{false, true, false});
    case 0x09:
      return keyWord(NamedKey::kTab, Modifiers{false, true, false});
    case 0x0A:
    case 0x0D:
      return keyWord(NamedKey::kEnter, Modifiers{false, true, false});
    case 0x1B:
      return keyWord(NamedKey::kEsc, Modifiers{false, true, false});
    default:
      break;
  }
  if (byte >= 0x01 && byte <= 0x1A)
    byte = static_cast<std::uint8_t>(byte + 0x60);  // Ctrl-Alt-letter
  const std::uint8_t scan = scanCodeOf(byte);
  if (scan == 0) return std::nullopt;
  if (scan >= kScanOne && scan <= kScanEquals) {
    return word(static_cast<std::uint8_t>(scan + kAltDigitRowOffset), 0);
  }
  if (byte == ' ') return word(scan, ' ');  // Alt-Space keeps its character
  return word(scan, 0);
}

}  // namespace platform::host
