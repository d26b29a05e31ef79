#include "platform/base/services/unset_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace kv::base {
namespace {

constexpr std::size_t kWords = kLargeBlock / sizeof(std::uint64_t);

// Lists below, at and above the size of a block of its own: every element holds what was
// written, and a block of its own starts on a huge-page boundary.
TEST(UnsetAllocator, ListsOfEverySizeHoldTheirValues) {
  for (const std::size_t n : {std::size_t{1}, kWords - 1, kWords, kWords + 1, 3 * kWords + 7}) {
    UnsetVector<std::uint64_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = i * 2654435761u;
    if (n * sizeof(std::uint64_t) >= kLargeBlock) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % kHugePage, 0u) << n;
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i) wrong += v[i] != i * 2654435761u;
    EXPECT_EQ(wrong, 0u) << n;
  }
}

// Growing a list from the heap into a block of its own and shrinking it back moves its values.
TEST(UnsetAllocator, GrowingAndShrinkingAcrossTheBlockSizeKeepsTheValues) {
  UnsetVector<std::uint64_t> v;
  for (std::size_t i = 0; i < 2 * kWords; ++i) v.push_back(i);
  std::vector<std::uint64_t> expected(2 * kWords);
  std::iota(expected.begin(), expected.end(), std::uint64_t{0});
  EXPECT_TRUE(std::equal(v.begin(), v.end(), expected.begin()));
  v.resize(10);
  v.shrink_to_fit();
  EXPECT_TRUE(std::equal(v.begin(), v.end(), expected.begin()));
  UnsetVector<std::uint64_t> copy = v;
  copy.resize(kWords + 3, 5);
  EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + 10, expected.begin()));
  EXPECT_EQ(copy.back(), 5u);
}

}  // namespace
}  // namespace kv::base
