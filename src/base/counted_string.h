#pragma once
// A fixed-capacity byte string: one length byte and up to N characters, as
// the door's records and texts store them. Whatever would exceed the
// capacity is dropped, so the first N bytes are always kept.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

template <std::size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");

 public:
  static constexpr std::size_t kCapacity = N;
  // Bytes a field of this type occupies in a file.
  static constexpr std::size_t kFieldSize = N + 1;

  constexpr CountedString() = default;
  constexpr CountedString(std::string_view text) { assign(text); }  // NOLINT: implicit by design
  constexpr CountedString(const char* text) : CountedString(std::string_view(text)) {}  // NOLINT
  template <std::size_t M>
  constexpr CountedString(const CountedString<M>& other) {  // NOLINT
    assign(other.view());
  }

  constexpr void assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    std::copy_n(text.begin(), length_, chars_.begin());
  }
  constexpr void clear() { length_ = 0; }
  constexpr void append(std::string_view text) {
    const std::size_t room = N - length_;
    const std::size_t n = std::min(room, text.size());
    std::copy_n(text.begin(), n, chars_.begin() + length_);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }
  constexpr void push_back(char c) {
    if (length_ < N) chars_[length_++] = c;
  }
  constexpr void pop_back() {
    if (length_ > 0) --length_;
  }
  // Cuts the text to at most n characters.
  constexpr void truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }

  constexpr std::size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr bool full() const { return length_ == N; }
  constexpr std::string_view view() const { return {chars_.data(), length_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  constexpr char operator[](std::size_t i) const { return chars_[i]; }
  constexpr char& operator[](std::size_t i) { return chars_[i]; }
  constexpr char back() const { return chars_[length_ - 1]; }
  constexpr const char* begin() const { return chars_.data(); }
  constexpr const char* end() const { return chars_.data() + length_; }

  CountedString& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  CountedString& operator+=(char c) {
    push_back(c);
    return *this;
  }

  // Byte-for-byte comparison of the counted text; bytes past the length do
  // not take part.
  friend constexpr bool operator==(const CountedString& a, const CountedString& b) {
    return a.view() == b.view();
  }
  friend constexpr bool operator==(const CountedString& a, std::string_view b) {
    return a.view() == b;
  }

  // File field image: the length byte, the characters, zeros after them.
  void store(std::span<std::uint8_t, kFieldSize> field) const {
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    field[0] = length_;
    std::copy_n(chars_.begin(), length_, field.begin() + 1);
  }
  // Reads a file field; a length byte above the capacity is clamped so the
  // read never leaves the field.
  static CountedString load(std::span<const std::uint8_t, kFieldSize> field) {
    CountedString s;
    s.length_ = static_cast<std::uint8_t>(std::min<std::size_t>(field[0], N));
    std::copy_n(field.begin() + 1, s.length_, s.chars_.begin());
    return s;
  }
  // Same, for a field of unknown extent inside a larger image: reads at most
  // the bytes the span holds.
  static CountedString loadBounded(std::span<const std::uint8_t> bytes) {
    CountedString s;
    if (bytes.empty()) return s;
    std::size_t n = std::min<std::size_t>(bytes[0], N);
    n = std::min(n, bytes.size() - 1);
    s.length_ = static_cast<std::uint8_t>(n);
    std::copy_n(bytes.begin() + 1, n, s.chars_.begin());
    return s;
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> chars_{};
};

// The longest text the door handles at any step.
using Text = CountedString<255>;

template <std::size_t N>
CountedString<N> operator+(CountedString<N> a, std::string_view b) {
  a.append(b);
  return a;
}

}  // namespace base
