/*
 * Hands out zeroed heap blocks and counts their bytes against an optional cap, which is checked
 * before the heap is asked.
 */
#include "memory/memory.h"

#include <algorithm>
#include <cstdlib>

namespace memory {
namespace {

struct Accounts {
  std::size_t outstanding = 0;
  std::optional<std::size_t> limit;
};

Accounts& accounts() {
  static Accounts a;
  return a;
}

}  // namespace

bool allocOrNull(void*& pointer, std::uint16_t size) {
  Accounts& a = accounts();
  // A size of 0 counts as one byte; freeAndClear rounds the same way, so the count balances.
  const std::size_t bytes = std::max<std::size_t>(size, 1);
  pointer = nullptr;
  if (a.limit && a.outstanding + bytes > *a.limit) return false;
  pointer = std::calloc(bytes, 1);
  if (pointer == nullptr) return false;
  a.outstanding += bytes;
  return true;
}

void freeAndClear(void*& pointer, std::uint16_t size) {
  if (pointer == nullptr) return;
  std::free(pointer);
  pointer = nullptr;
  Accounts& a = accounts();
  // Stops at zero, because the unsigned count would otherwise wrap to a huge value.
  a.outstanding -= std::min(a.outstanding, std::max<std::size_t>(size, 1));
}

void setAllocationLimit(std::optional<std::size_t> bytes) {
  accounts().limit = bytes;
}

std::size_t bytesAllocated() {
  return accounts().outstanding;
}

}  // namespace memory
