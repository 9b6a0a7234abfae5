#pragma once
// Typed little-endian fields at fixed offsets inside a byte image. Records
// on disk are kept as images; only the fields a program interprets are
// decoded, so every other byte passes through unchanged. Offsets are
// template arguments so that a field outside its image fails to compile.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/counted_string.h"

namespace door::session {

template <std::size_t N>
using Image = std::array<std::uint8_t, N>;

template <std::size_t Offset, std::size_t N>
std::uint8_t loadU8(const Image<N>& image) {
  static_assert(Offset < N);
  return image[Offset];
}

template <std::size_t Offset, std::size_t N>
void storeU8(Image<N>& image, std::uint8_t value) {
  static_assert(Offset < N);
  image[Offset] = value;
}

template <std::size_t Offset, std::size_t N>
std::uint16_t loadU16(const Image<N>& image) {
  static_assert(Offset + 2 <= N);
  return static_cast<std::uint16_t>(image[Offset] | image[Offset + 1] << 8);
}

template <std::size_t Offset, std::size_t N>
void storeU16(Image<N>& image, std::uint16_t value) {
  static_assert(Offset + 2 <= N);
  image[Offset] = static_cast<std::uint8_t>(value & 0xFF);
  image[Offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

template <std::size_t Offset, std::size_t N>
std::int16_t loadS16(const Image<N>& image) {
  return static_cast<std::int16_t>(loadU16<Offset>(image));
}

template <std::size_t Offset, std::size_t N>
void storeS16(Image<N>& image, std::int16_t value) {
  storeU16<Offset>(image, static_cast<std::uint16_t>(value));
}

template <std::size_t Offset, std::size_t N>
std::int32_t loadS32(const Image<N>& image) {
  static_assert(Offset + 4 <= N);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{image[Offset + i]} << (8 * i);
  return static_cast<std::int32_t>(value);
}

template <std::size_t Offset, std::size_t N>
void storeS32(Image<N>& image, std::int32_t value) {
  static_assert(Offset + 4 <= N);
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i)
    image[Offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A flag byte: any non-zero value is on; stored as 1 or 0.
template <std::size_t Offset, std::size_t N>
bool loadFlag(const Image<N>& image) {
  return loadU8<Offset>(image) != 0;
}

template <std::size_t Offset, std::size_t N>
void storeFlag(Image<N>& image, bool on) {
  storeU8<Offset>(image, on ? 1 : 0);
}

// A counted string field of Capacity + 1 bytes; a length byte above the
// capacity is clamped on load.
template <std::size_t Offset, std::size_t Capacity, std::size_t N>
base::CountedString<Capacity> loadText(const Image<N>& image) {
  static_assert(Offset + Capacity + 1 <= N);
  return base::CountedString<Capacity>::load(
      std::span<const std::uint8_t, Capacity + 1>(image.data() + Offset, Capacity + 1));
}

template <std::size_t Offset, std::size_t Capacity, std::size_t N>
void storeText(Image<N>& image, std::string_view text) {
  static_assert(Offset + Capacity + 1 <= N);
  base::CountedString<Capacity>(text).store(
      std::span<std::uint8_t, Capacity + 1>(image.data() + Offset, Capacity + 1));
}

}  // namespace door::session
