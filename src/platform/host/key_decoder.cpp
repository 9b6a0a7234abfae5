/*
 * Turns input bytes into PC key words with a state machine whose position is kept between calls.
 * feed() first completes a pending sequence whose wait has run out, then step() hands the byte to
 * the handler of the current state; finished keys collect in keys_ until takeKeys() empties it.
 * Parameter bytes are stored as they come and read when the final byte arrives. A byte that breaks
 * a sequence off is handled again as fresh input. The owner must also call expire() or finish(),
 * because without further bytes a lone Esc stays pending.
 */
#include "platform/host/key_decoder.h"

#include "base/control_chars.h"
#include "platform/bios/keyboard.h"
#include "platform/console/cp437.h"

namespace platform::host {
namespace {

using base::kBs;
using base::kCr;
using base::kEsc;
using base::kLf;
using base::kTab;

using bios::kAlt;
using bios::kCtrl;
using bios::kLeftShift;

// This range and the next two cover 0x20..0x7E without overlap, so a byte outside all three is a
// control, DEL or non-ASCII byte.
bool isFinal(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool isParameter(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool isIntermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}

// "\e[n~" keys (xterm, tmux, the Linux console).
std::optional<NamedKey> tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return NamedKey::kHome;
    case 2:
      return NamedKey::kIns;
    case 3:
      return NamedKey::kDel;
    case 4:
    case 8:
      return NamedKey::kEnd;
    case 5:
      return NamedKey::kPgUp;
    case 6:
      return NamedKey::kPgDn;
    case 11:
      return NamedKey::kF1;
    case 12:
      return NamedKey::kF2;
    case 13:
      return NamedKey::kF3;
    case 14:
      return NamedKey::kF4;
    case 15:
      return NamedKey::kF5;
    // The numbering skips 16 and, further down, 22; those numbers give no key.
    case 17:
      return NamedKey::kF6;
    case 18:
      return NamedKey::kF7;
    case 19:
      return NamedKey::kF8;
    case 20:
      return NamedKey::kF9;
    case 21:
      return NamedKey::kF10;
    case 23:
      return NamedKey::kF11;
    case 24:
      return NamedKey::kF12;
    default:
      return std::nullopt;
  }
}

// Final letters of "\e[1;mX" and "\eOX".
std::optional<NamedKey> letterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return NamedKey::kUp;
    case 'B':
      return NamedKey::kDown;
    case 'C':
      return NamedKey::kRight;
    case 'D':
      return NamedKey::kLeft;
    case 'H':
      return NamedKey::kHome;
    case 'F':
      return NamedKey::kEnd;
    case 'P':
      return NamedKey::kF1;
    case 'Q':
      return NamedKey::kF2;
    case 'R':
      return NamedKey::kF3;
    case 'S':
      return NamedKey::kF4;
    default:
      return std::nullopt;
  }
}

// rxvt's final letters of the arrows with a modifier, in lower case.
std::optional<NamedKey> rxvtArrowKey(std::uint8_t final) {
  if (final < 'a' || final > 'd') return std::nullopt;
  return letterKey(static_cast<std::uint8_t>(final - 'a' + 'A'));
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte, std::int64_t nowMs) {
  // The old deadline is tested before lastByteMs_ moves on. With ESC at 1000, a "[" at 1049
  // continues the sequence; at 1050 the Esc is delivered first and "[" is typed on its own.
  if (state_ != State::kGround && nowMs >= lastByteMs_ + kEscapeWaitMs) completePending();
  lastByteMs_ = nowMs;
  step(byte);
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
  // The bytes share one time, so only the first can find a deadline passed.
  for (std::uint8_t b : bytes) feed(b, nowMs);
}

std::optional<std::int64_t> KeyDecoder::deadlineMs() const {
  if (state_ == State::kGround) return std::nullopt;
  return lastByteMs_ + kEscapeWaitMs;
}

void KeyDecoder::expire(std::int64_t nowMs) {
  if (state_ != State::kGround && nowMs >= lastByteMs_ + kEscapeWaitMs) completePending();
}

void KeyDecoder::finish() {
  if (state_ != State::kGround) completePending();
}

std::vector<DecodedKey> KeyDecoder::takeKeys() {
  std::vector<DecodedKey> keys;
  keys.swap(keys_);
  return keys;
}

void KeyDecoder::emit(std::uint16_t key, std::uint8_t shift) {
  keys_.push_back(DecodedKey{key, shift});
}

void KeyDecoder::emitNamed(NamedKey key, Modifiers modifiers) {
  if (altPrefix_) modifiers.alt = true;
  emit(keyWord(key, modifiers), shiftStateOf(modifiers));
}

// altPrefix_ is left alone here, because ESC ESC sets it just before starting the sequence.
void KeyDecoder::startSequence(State state) {
  state_ = state;
  parameterCount_ = 0;
  broken_ = false;
}

// Decides what an unfinished sequence meant: "ESC O" was Alt-Shift-O, and "ESC ESC [" was Esc
// followed by Alt-[. Once parameters have come it can no longer be a typed letter and is dropped.
void KeyDecoder::completePending() {
  const auto altLetter = [this](std::uint8_t letter, std::uint8_t shift) {
    if (altPrefix_) emit(keyWord(NamedKey::kEsc, {}));
    // Both letters passed in, "[" and "O", have a scan code, so the optional holds a value.
    emit(*altKeyWord(letter), shift);
  };
  switch (state_) {
    case State::kEscape:
      emit(keyWord(NamedKey::kEsc, {}));
      break;
    case State::kEscapeEscape:
      emit(keyWord(NamedKey::kEsc, {}));
      emit(keyWord(NamedKey::kEsc, {}));
      break;
    case State::kCsi:
      // Nothing after "\e[": that was Alt-[.
      if (parameterCount_ == 0 && !broken_) altLetter('[', kAlt);
      break;
    case State::kSs3:
      if (parameterCount_ == 0 && !broken_) altLetter('O', kAlt | kLeftShift);
      break;
    case State::kGround:
    case State::kCsiLinux:
    case State::kUtf8:
      break;
  }
  state_ = State::kGround;
  altPrefix_ = false;
}

void KeyDecoder::step(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      ground(byte);
      break;
    case State::kEscape:
      escape(byte);
      break;
    case State::kEscapeEscape:
      if (byte == '[' || byte == 'O') {
        altPrefix_ = true;
        startSequence(byte == '[' ? State::kCsi : State::kSs3);
      } else {
        // The first ESC was a key of its own and the second now prefixes this byte. A third ESC
        // therefore emits one Esc and leaves two pending.
        emit(keyWord(NamedKey::kEsc, {}));
        state_ = State::kEscape;
        escape(byte);
      }
      break;
    case State::kCsi:
      csi(byte);
      break;
    case State::kCsiLinux:
      // Set before ground() runs, since that may enter a new state, as an ESC does.
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        // Relies on kF1..kF5 being consecutive in NamedKey: "C" is F1 + 2, so F3.
        emitNamed(static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + (byte - 'A')), {});
      } else if (!isFinal(byte) && !isParameter(byte) && !isIntermediate(byte)) {
        ground(byte);
      }
      altPrefix_ = false;
      break;
    case State::kSs3:
      ss3(byte);
      break;
    case State::kUtf8:
      utf8(byte);
      break;
  }
}

void KeyDecoder::ground(std::uint8_t byte) {
  // Read before it is overwritten: in plain input the LF of CR LF adds no second Enter, while LF
  // LF gives two.
  const bool afterCr = lastWasCr_;
  lastWasCr_ = byte == kCr;
  if (byte == kEsc) {
    state_ = State::kEscape;
    return;
  }
  if (input_ == Input::kPlain) {
    if (byte == kLf) {
      if (!afterCr) emit(keyWord(NamedKey::kEnter, {}));
      return;
    }
    if (byte >= 0x80) {
      emit(byte);  // a CP437 character, as typed with Alt and the keypad
      return;
    }
  } else if (byte >= 0x80) {
    if (utf8_.start(byte)) state_ = State::kUtf8;
    return;  // stray continuation bytes and invalid leads are dropped
  }
  // LF is not among the exceptions: in terminal input it is Ctrl-Enter and carries the Ctrl state.
  // In plain input it has returned above.
  const bool control = byte < 0x20 && byte != kBs && byte != kTab && byte != kCr;
  emit(asciiKeyWord(byte), control ? kCtrl : 0);
}

void KeyDecoder::escape(std::uint8_t byte) {
  switch (byte) {
    case '[':
      startSequence(State::kCsi);
      return;
    case 'O':
      startSequence(State::kSs3);
      return;
    case kEsc:
      state_ = State::kEscapeEscape;
      return;
    default:
      break;
  }
  state_ = State::kGround;
  // Alt-Enter typed as Esc CR LF in plain input is one key, as CR LF is.
  lastWasCr_ = byte == kCr;
  if (byte >= 0x80) {  // Alt with a non-ASCII character: the character alone
    ground(byte);
    return;
  }
  // ESC "A" gives 0x1E00 with Alt and left Shift; ESC 0x01 gives the same word with Alt and Ctrl.
  if (const auto key = altKeyWord(byte)) {
    std::uint8_t shift = kAlt;
    if (byte >= 'A' && byte <= 'Z') shift |= kLeftShift;
    if (byte < 0x20 && byte != kBs && byte != kTab && byte != kCr && byte != kLf && byte != kEsc) {
      shift |= kCtrl;
    }
    emit(*key, shift);
  }
}

void KeyDecoder::csi(std::uint8_t byte) {
  if (isParameter(byte)) {
    if (parameterCount_ < kMaxParameterBytes) {
      parameters_[parameterCount_++] = byte;
    } else {
      // The sequence is still read up to its final byte, so its tail does not turn into typed
      // characters.
      broken_ = true;
    }
    return;
  }
  // Must come before the intermediate test, as "$" lies in that range and would mark the sequence
  // broken.
  if (byte == '$' && rxvtShiftKey()) {
    // rxvt ends its Shift forms of the "~" keys with "$" ("ESC [ 2 $").
    finishCsi(byte);
    state_ = State::kGround;
    altPrefix_ = false;
    return;
  }
  if (isIntermediate(byte)) {
    broken_ = true;  // no other key sequence has intermediates
    return;
  }
  if (isFinal(byte)) {
    // "[" is also a final byte, so the Linux console form has to be caught before finishCsi.
    if (byte == '[' && parameterCount_ == 0 && !broken_) {
      state_ = State::kCsiLinux;
      return;
    }
    finishCsi(byte);
    state_ = State::kGround;
    altPrefix_ = false;
    return;
  }
  // A control byte or non-ASCII byte breaks the sequence off; it counts
  // on its own (an ESC starts the next sequence).
  state_ = State::kGround;
  altPrefix_ = false;
  ground(byte);
}

bool KeyDecoder::rxvtShiftKey() const {
  if (broken_ || parameterCount_ == 0 || parameterCount_ > 2) return false;
  for (std::size_t i = 0; i < parameterCount_; ++i) {
    if (parameters_[i] < '0' || parameters_[i] > '9') return false;
  }
  return true;
}

void KeyDecoder::finishCsi(std::uint8_t final) {
  if (broken_) return;
  // Up to two decimal fields separated by ";"; anything else is not a key.
  int fields[2] = {-1, -1};
  int fieldCount = 1;
  for (std::size_t i = 0; i < parameterCount_; ++i) {
    const std::uint8_t b = parameters_[i];
    if (b == ';') {
      if (++fieldCount > 2) return;
      continue;
    }
    if (b < '0' || b > '9') return;
    int& field = fields[fieldCount - 1];
    if (field < 0) field = 0;
    // Growth stops once the value reaches 10000, so it never exceeds 99999 and cannot overflow,
    // however many digits come.
    if (field < 10000) field = field * 10 + (b - '0');
  }
  // A missing field, still -1, counts as 1, so "ESC [ A" reads as "ESC [ 1;1A", a plain Up. "ESC [
  // 1;5A" has modifier 5, which is Ctrl, and gives 0x8D00.
  const int first = fields[0] < 0 ? 1 : fields[0];
  const Modifiers modifiers = modifiersFromParameter(fields[1] < 0 ? 1 : fields[1]);
  if (final == '~') {
    if (const auto key = tildeKey(first)) emitNamed(*key, modifiers);
    return;
  }
  // rxvt: "$" Shift, "^" Ctrl, "@" Ctrl and Shift, in place of the "~".
  if (final == '$' || final == '^' || final == '@') {
    if (fields[1] >= 0) return;
    // "^" gives Ctrl alone, "$" Shift alone and "@" both: "ESC [ 3 ^" is Ctrl-Del, 0x9300.
    const Modifiers rxvt{.shift = final != '^', .alt = false, .ctrl = final != '$'};
    if (const auto key = tildeKey(first)) emitNamed(*key, rxvt);
    return;
  }
  if (first != 1) return;
  // rxvt's Shift with the arrows: "ESC [ a" .. "ESC [ d".
  if (const auto key = rxvtArrowKey(final); key && parameterCount_ == 0) {
    emitNamed(*key, Modifiers{.shift = true, .alt = false, .ctrl = false});
    return;
  }
  // "ESC [ Z" is Shift-Tab, 0x0F00; the letter itself implies Shift, which is added to whatever
  // modifiers were sent.
  if (final == 'Z') {
    Modifiers shifted = modifiers;
    shifted.shift = true;
    emitNamed(NamedKey::kTab, shifted);
    return;
  }
  if (const auto key = letterKey(final)) emitNamed(*key, modifiers);
}

void KeyDecoder::ss3(std::uint8_t byte) {
  // Here the digits are the modifier itself, with no key number before it: "ESC O 5 P" is Ctrl-F1,
  // 0x5E00. A third digit spoils the sequence.
  if (byte >= '0' && byte <= '9') {
    if (parameterCount_ < 2) {
      parameters_[parameterCount_++] = byte;
    } else {
      broken_ = true;
    }
    return;
  }
  if (isParameter(byte) || isIntermediate(byte)) {
    broken_ = true;
    return;
  }
  if (!isFinal(byte)) {
    state_ = State::kGround;
    altPrefix_ = false;
    ground(byte);
    return;
  }
  if (!broken_) {
    int modifier = 1;
    if (parameterCount_ > 0) {
      modifier = 0;
      for (std::size_t i = 0; i < parameterCount_; ++i)
        modifier = modifier * 10 + (parameters_[i] - '0');
    }
    const Modifiers modifiers = modifiersFromParameter(modifier);
    if (byte == 'M') {
      emitNamed(NamedKey::kEnter, modifiers);  // keypad Enter
    } else if (const auto arrow = rxvtArrowKey(byte); arrow && parameterCount_ == 0) {
      // rxvt's Ctrl with the arrows: "ESC O a" .. "ESC O d".
      emitNamed(*arrow, Modifiers{.shift = false, .alt = false, .ctrl = true});
    } else if (const auto key = letterKey(byte)) {
      emitNamed(*key, modifiers);
    }
  }
  // Reset after emitNamed, which still needs altPrefix_ to add Alt.
  state_ = State::kGround;
  altPrefix_ = false;
}

void KeyDecoder::utf8(std::uint8_t byte) {
  switch (utf8_.next(byte)) {
    case Utf8Reader::Next::kMore:
      return;
    case Utf8Reader::Next::kDone:
      state_ = State::kGround;
      // A character with no CP437 counterpart gives no key.
      if (const auto glyph = console::unicodeToCp437(utf8_.character())) emit(*glyph);
      return;
    case Utf8Reader::Next::kBroken:
      state_ = State::kGround;  // the character broke off: drop it
      // The byte that broke the character off is read afresh. The state must be kGround by now, or
      // step() would lead straight back here.
      step(byte);
      return;
  }
}

}  // namespace platform::host
