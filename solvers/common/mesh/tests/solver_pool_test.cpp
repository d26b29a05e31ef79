/*
 * Runs SolverPool with chunks of two or three items, so that a few allocations already cross chunk
 * borders. Pointers kept from Alloc are compared with SlotAt and with later allocations to pin
 * down which slot is used, while LiveValues shows what a ForEach walk visits.
 */
#include "solvers/common/mesh/solver_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace SolverSpace {
namespace {

// The non-zero default lets a test tell a freshly initialised slot from a reused one that kept its
// old value.
struct Item {
  int value = 7;
  double weight = 0;
};

std::vector<int> LiveValues(SolverPool<Item>& pool) {
  std::vector<int> values;
  pool.ForEach([&](Item& item) { values.push_back(item.value); });
  return values;
}

TEST(SolverPool, ItemsAreHandedOutInOrderAcrossChunksAndWalkedInThatOrder) {
  SolverPool<Item> pool(3);
  std::vector<Item*> items;
  for (int k = 0; k < 7; ++k) {
    items.push_back(pool.Alloc());
    EXPECT_EQ(items.back()->value, 7);  // value-initialised
    items.back()->value = k;
  }
  EXPECT_EQ(pool.Count(), 7u);
  EXPECT_EQ(LiveValues(pool), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(pool.SlotAt(k), items[k]);
  // Seven items fill slots 0 to 6: slot 7 lies in the third chunk but was not handed out, slot 9
  // is past that chunk.
  EXPECT_EQ(pool.SlotAt(7), nullptr);
  EXPECT_EQ(pool.SlotAt(9), nullptr);
}

TEST(SolverPool, FreedItemsAreSkippedAndReusedLastFreedFirst) {
  SolverPool<Item> pool(3);
  std::vector<Item*> items;
  for (int k = 0; k < 5; ++k) (items.emplace_back(pool.Alloc()))->value = k;
  pool.Free(items[1]);
  pool.Free(items[4]);
  pool.Free(items[4]);  // a second free of the same item changes nothing
  EXPECT_EQ(pool.Count(), 3u);
  EXPECT_EQ(LiveValues(pool), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(pool.SlotAt(1), items[1]);  // slots stay addressable, live or not
  Item* again = pool.Alloc();
  EXPECT_EQ(again, items[4]);
  EXPECT_EQ(again->value, 7);
  again->value = 40;
  EXPECT_EQ(pool.Alloc(), items[1]);
  EXPECT_EQ(pool.Count(), 5u);
  // The walk follows slot order, not allocation order: slot 4 was refilled before slot 1.
  EXPECT_EQ(LiveValues(pool), (std::vector<int>{0, 7, 2, 3, 40}));
  (pool.Alloc())->value = 5;  // past the freed ones: the next slot of the last chunk
  EXPECT_EQ(LiveValues(pool), (std::vector<int>{0, 7, 2, 3, 40, 5}));
}

TEST(SolverPool, ClearingKeepsOrReleasesTheChunks) {
  SolverPool<Item> pool(2);
  std::vector<Item*> items;
  for (int k = 0; k < 4; ++k) (items.emplace_back(pool.Alloc()))->value = k;
  // With a freed slot left behind, the allocations after Clear show that the reuse order is
  // forgotten too: items[0] comes first, not items[2].
  pool.Free(items[2]);
  pool.Clear(false);
  EXPECT_EQ(pool.Count(), 0u);
  EXPECT_TRUE(LiveValues(pool).empty());
  EXPECT_EQ(pool.SlotAt(0), nullptr);
  // The kept chunks are handed out again from their start, every slot live again.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(pool.Alloc(), items[k]);
  EXPECT_EQ(LiveValues(pool), (std::vector<int>{7, 7, 7, 7}));
  pool.Clear(true);
  EXPECT_EQ(pool.Count(), 0u);
  (pool.Alloc())->value = 9;
  EXPECT_EQ(LiveValues(pool), (std::vector<int>{9}));
}

}  // namespace
}  // namespace SolverSpace
