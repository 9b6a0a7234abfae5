#pragma once
// Allocation that reports failure instead of ending the program. Sizes are
// 16-bit, as the port layer and the Zmodem sender ask for them; memory comes
// zero-filled. A test can cap the bytes outstanding to make allocations fail.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace memory {

// Allocates size bytes (at least one) into pointer; false with a null
// pointer when no memory is left.
bool allocOrNull(void*& pointer, std::uint16_t size);
// Frees pointer when it is not null (size as given to allocOrNull) and sets
// it to null.
void freeAndClear(void*& pointer, std::uint16_t size);

// Typed forms for plain records and byte buffers (types that need no
// constructor or destructor run).
template <class T>
requires std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>
bool allocOrNull(T*& pointer, std::uint16_t size) {
  void* raw = nullptr;
  const bool ok = allocOrNull(raw, size);
  pointer = static_cast<T*>(raw);
  return ok;
}

template <class T>
requires std::is_trivially_destructible_v<T>
void freeAndClear(T*& pointer, std::uint16_t size) {
  void* raw = pointer;
  freeAndClear(raw, size);
  pointer = nullptr;
}

// low <= value <= high.
constexpr bool inRange(std::uint16_t value, std::uint16_t low, std::uint16_t high) {
  return low <= value && value <= high;
}

// Test support: at most this many bytes outstanding (nullopt: no cap), and
// the bytes outstanding now.
void setAllocationLimit(std::optional<std::size_t> bytes);
std::size_t bytesAllocated();

}  // namespace memory
