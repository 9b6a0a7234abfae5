#pragma once
// Decodes the bytes of the sysop's keyboard into PC keys: a resumable byte
// machine, so bytes may come in any pieces. From a terminal it reads UTF-8
// text (mapped back to CP437) and the escape sequences of xterm-compatible
// terminals and tmux (CSI and SS3 forms with modifiers, "\e[n~" keys, Esc
// prefixes for Alt); from a pipe or file the bytes are CP437 keys as they
// stand. The table of keys is key_table.h (and docs/keys.md).
//
// An Esc may begin a sequence, so a lone Esc (or an unfinished sequence)
// waits kEscapeWaitMs for more bytes: the owner calls expire() once
// deadlineMs() has passed, or finish() at the end of input. Unknown or
// broken sequences are dropped whole, never delivered as stray keys.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/key_table.h"
#include "platform/host/utf8_reader.h"

namespace platform::host {

struct DecodedKey {
  std::uint16_t key = 0;
  std::uint8_t shift = 0;  // Shift state byte that goes with the key
  bool operator==(const DecodedKey&) const = default;
};

class KeyDecoder {
 public:
  static constexpr std::int64_t kEscapeWaitMs = 50;

  enum class Input : std::uint8_t {
    kTerminal,  // UTF-8; CR is Enter, LF is Ctrl-Enter
    kPlain,     // CP437 bytes; CR, LF and CR LF are each one Enter
  };

  explicit KeyDecoder(Input input = Input::kTerminal) : input_(input) {}

  // Bytes that arrived at nowMs (the clock in use, monotonic). A pending
  // sequence whose deadline passed before them is completed first.
  void feed(std::uint8_t byte, std::int64_t nowMs);
  void feed(std::span<const std::uint8_t> bytes, std::int64_t nowMs);

  // When a pending Esc or sequence gives up waiting; nothing if none.
  std::optional<std::int64_t> deadlineMs() const;
  // Completes what is pending if its deadline has passed by nowMs.
  void expire(std::int64_t nowMs);
  // End of input: completes what is pending now.
  void finish();

  // The keys decoded so far, oldest first; taking them empties the list.
  std::vector<DecodedKey> takeKeys();
  bool hasKeys() const { return !keys_.empty(); }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,        // after ESC
    kEscapeEscape,  // after ESC ESC
    kCsi,           // after ESC [
    kCsiLinux,      // after ESC [ [ (Linux console F1..F5)
    kSs3,           // after ESC O
    kUtf8,          // inside a multi-byte UTF-8 character
  };

  static constexpr std::size_t kMaxParameterBytes = 16;

  void step(std::uint8_t byte);
  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void utf8(std::uint8_t byte);
  void finishCsi(std::uint8_t final);
  bool rxvtShiftKey() const;
  void completePending();
  void startSequence(State state);
  void emit(std::uint16_t key, std::uint8_t shift = 0);
  void emitNamed(NamedKey key, Modifiers modifiers);

  Input input_;
  State state_ = State::kGround;
  bool altPrefix_ = false;  // ESC ESC [ ...: the sequence is Alt-modified
  bool broken_ = false;     // the sequence is not one we know; drop it
  std::array<std::uint8_t, kMaxParameterBytes> parameters_{};
  std::size_t parameterCount_ = 0;
  Utf8Reader utf8_;
  bool lastWasCr_ = false;
  std::int64_t lastByteMs_ = 0;
  std::vector<DecodedKey> keys_;
};

}  // namespace platform::host
