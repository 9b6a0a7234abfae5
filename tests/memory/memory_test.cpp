/*
 * Checks the memory helpers: allocation that reports failure through its result, freeing that also
 * clears the pointer, and an inclusive range test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "memory/memory.h"

namespace memory {
namespace {

TEST(Memory, AllocatesZeroedAndFreesToNull) {
  std::uint8_t* buffer = nullptr;
  ASSERT_TRUE(allocOrNull(buffer, 8192));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0] | buffer[8191], 0);
  std::memset(buffer, 0xAA, 8192);
  freeAndClear(buffer, 8192);
  EXPECT_EQ(buffer, nullptr);
  freeAndClear(buffer, 8192);  // a null pointer is left alone
  EXPECT_EQ(buffer, nullptr);
}

TEST(Memory, FailureGivesFalseAndNull) {
  setAllocationLimit(1000);
  void* a = nullptr;
  // Starts non-null to show that a failed allocation overwrites the pointer. With 600 of 1000
  // bytes taken, another 600 would make 1200.
  void* b = reinterpret_cast<void*>(1);
  ASSERT_TRUE(allocOrNull(a, 600));
  EXPECT_FALSE(allocOrNull(b, 600));
  EXPECT_EQ(b, nullptr);
  freeAndClear(a, 600);
  EXPECT_TRUE(allocOrNull(b, 600));  // room again once the first is freed
  freeAndClear(b, 600);
  setAllocationLimit(std::nullopt);
  EXPECT_EQ(bytesAllocated(), 0u);
}

TEST(Memory, InRangeIsInclusive) {
  EXPECT_TRUE(inRange(1, 1, 4));
  EXPECT_TRUE(inRange(4, 1, 4));
  EXPECT_FALSE(inRange(0, 1, 4));
  EXPECT_FALSE(inRange(5, 1, 4));
  // Bounds in reverse order contain nothing.
  EXPECT_FALSE(inRange(2, 4, 1));
}

}  // namespace
}  // namespace memory
