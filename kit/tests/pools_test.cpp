#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "kit/pools/mem_pool.h"
#include "kit/pools/squeezable_pool.h"
#include "kit/observers/observable.h"

namespace {

// A record in the model's style: a flag word whose bit 0 belongs to the pool.
struct FlaggedRecord {
  static constexpr PoolFreeMark kPoolFreeMark = PoolFreeMark::InFirstByte;
  std::uint16_t flags;
  std::int16_t stamp;
  std::int32_t value;
  void* link;  // the pool's free-list word
  double x;
};

// A record that starts with data: its first byte may have any value.
struct PlainRecord {
  double x;
  std::int32_t value;
  std::int32_t spare;
};

template <class T>
class TypedPool : public ::testing::Test {};
using RecordTypes = ::testing::Types<FlaggedRecord, PlainRecord>;
TYPED_TEST_SUITE(TypedPool, RecordTypes);

// Walks a pool forward and returns the values of the records visited.
template <class T>
std::vector<int> Walk(const MemPoolT<T>& pool) {
  std::vector<int> values;
  typename MemPoolT<T>::Cursor c;
  for (T* r = c.First(pool); r; r = c.Next()) values.push_back(r->value);
  return values;
}

template <class T>
std::vector<int> WalkBack(const MemPoolT<T>& pool) {
  std::vector<int> values;
  typename MemPoolT<T>::Cursor c;
  for (T* r = c.Last(pool); r; r = c.Prev()) values.push_back(r->value);
  return values;
}

template <class T>
std::vector<T*> Fill(MemPoolT<T>& pool, int n, int first = 1) {
  std::vector<T*> items;
  for (int i = 0; i < n; ++i) {
    T* r = pool.Alloc();
    r->value = first + i;
    items.push_back(r);
  }
  return items;
}

}  // namespace

TEST(MemPoolLayout, ItemSizesAndItemsPerBlock) {
  struct Case {
    int requested, itemSize, perBlock;
  };
  for (const Case& c : {Case{8, 16, 126}, Case{16, 16, 126}, Case{64, 64, 31}, Case{2024, 2024, 1},
                        Case{2025, 0, 0}}) {
    SCOPED_TRACE(c.requested);
    MemPool pool(c.requested, 2048);
    EXPECT_EQ(pool.GetItemSize(), c.itemSize);
    EXPECT_EQ(pool.GetItemsPerBlock(), c.perBlock);
    EXPECT_EQ(pool.GetBlockCount(), 0);
    if (c.perBlock == 0) {
      EXPECT_THROW(pool.Alloc(), std::length_error);
      EXPECT_THROW(pool.PeekNext(), std::length_error);
      EXPECT_EQ(pool.GetAt(0), nullptr);
    }
  }
  MemPool unassigned;
  EXPECT_THROW(unassigned.Alloc(), std::length_error);
  EXPECT_EQ(unassigned.IndexOf(&unassigned), -1);
}

TYPED_TEST(TypedPool, FullBlockAddsTheNextBlockAtOnce) {
  MemPoolT<TypeParam> pool;
  const int perBlock = pool.GetItemsPerBlock();
  auto items = Fill(pool, perBlock);
  EXPECT_EQ(pool.GetCount(), perBlock);
  ASSERT_EQ(pool.GetBlockCount(), 2);
  EXPECT_EQ(pool.GetCurrentBlock(), pool.GetLastBlock());
  EXPECT_EQ(pool.GetAllocPoint(), reinterpret_cast<char*>(pool.GetLastBlock()) + 24);
  // Items are packed from the block header on, without per-item headers.
  EXPECT_EQ(reinterpret_cast<char*>(items[0]), reinterpret_cast<char*>(pool.GetFirstBlock()) + 24);
  EXPECT_EQ(reinterpret_cast<char*>(items[1]) - reinterpret_cast<char*>(items[0]), pool.GetItemSize());
}

TYPED_TEST(TypedPool, FreeingTheNewestItemGivesItsSlotBackZeroFilled) {
  MemPoolT<TypeParam> pool;
  auto items = Fill(pool, 3);
  items[2]->x = 7.5;
  pool.Free(items[2]);
  EXPECT_FALSE(pool.HasFreedItems());
  EXPECT_EQ(pool.PeekNext(), items[2]);
  TypeParam* again = pool.Alloc();
  EXPECT_EQ(again, items[2]);
  EXPECT_EQ(again->x, 0.0);
  EXPECT_EQ(again->value, 0);
}

TYPED_TEST(TypedPool, FreeingAcrossABlockBorder) {
  MemPoolT<TypeParam> pool;
  const int perBlock = pool.GetItemsPerBlock();
  auto items = Fill(pool, perBlock);  // bump position at the first slot of block 1
  ASSERT_EQ(pool.GetCurrentBlock()->index, 1);
  pool.Free(items[perBlock - 1]);  // last slot of block 0: the bump position moves back
  EXPECT_EQ(pool.GetCurrentBlock()->index, 0);
  EXPECT_EQ(pool.GetAllocPoint(), items[perBlock - 1]);
  EXPECT_FALSE(pool.HasFreedItems());

  MemPoolT<TypeParam> other;
  auto more = Fill(other, perBlock);
  other.Free(more[3]);  // any other slot goes on the free list
  EXPECT_TRUE(other.HasFreedItems());
  EXPECT_EQ(other.GetCurrentBlock()->index, 1);
  EXPECT_TRUE(other.IsDead(more[3]));
  EXPECT_EQ(other.Alloc(), more[3]);  // freed items come back first
}

TYPED_TEST(TypedPool, FreedItemsAreReusedLastFreedFirst) {
  MemPoolT<TypeParam> pool;
  auto items = Fill(pool, 10);
  pool.Free(items[2]);
  pool.Free(items[6]);
  pool.Free(items[4]);
  EXPECT_EQ(pool.Alloc(), items[4]);
  EXPECT_EQ(pool.Alloc(), items[6]);
  EXPECT_EQ(pool.Alloc(), items[2]);
  EXPECT_FALSE(pool.HasFreedItems());
  EXPECT_EQ(static_cast<void*>(pool.Alloc()), reinterpret_cast<char*>(items[9]) + pool.GetItemSize());
}

TYPED_TEST(TypedPool, FreeingEverythingRewindsAndKeepsTheBlocks) {
  MemPoolT<TypeParam> pool;
  auto items = Fill(pool, 300);
  std::mt19937 rng(5);
  std::shuffle(items.begin(), items.end(), rng);
  const int blocks = pool.GetBlockCount();
  for (TypeParam* r : items) pool.Free(r);
  EXPECT_EQ(pool.GetCount(), 0);
  EXPECT_EQ(pool.GetBlockCount(), blocks);
  EXPECT_EQ(pool.GetCurrentBlock(), pool.GetFirstBlock());
  EXPECT_FALSE(pool.HasFreedItems());
  TypeParam* first = pool.Alloc();
  EXPECT_EQ(reinterpret_cast<char*>(first), reinterpret_cast<char*>(pool.GetFirstBlock()) + 24);
  // Nothing of the old free list survives: new records are all visited.
  auto fresh = Fill(pool, 299, 2);
  first->value = 1;
  pool.Free(fresh[10]);
  EXPECT_EQ(Walk(pool).size(), 299u);
}

TYPED_TEST(TypedPool, WalkVisitsLiveRecordsInPoolOrder) {
  MemPoolT<TypeParam> pool;
  EXPECT_TRUE(Walk(pool).empty());
  EXPECT_TRUE(WalkBack(pool).empty());
  const int perBlock = pool.GetItemsPerBlock();
  auto items = Fill(pool, 3 * perBlock + 5);
  std::vector<int> expected;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    // Free the first record, a whole block's last slots and scattered others.
    if (i == 0 || i % 7 == 3 || (i >= perBlock - 4 && i < perBlock)) pool.Free(items[i]);
    else expected.push_back(i + 1);
  }
  EXPECT_EQ(Walk(pool), expected);
  std::vector<int> backwards(expected.rbegin(), expected.rend());
  EXPECT_EQ(WalkBack(pool), backwards);
  EXPECT_EQ(pool.GetCount(), static_cast<int>(expected.size()));
}

TYPED_TEST(TypedPool, WalkSkipsLongRunsOfFreedSlots) {
  MemPoolT<TypeParam> pool;
  auto items = Fill(pool, 300);
  for (int i = 10; i < 200; ++i) pool.Free(items[i]);  // across bitmap words and blocks
  pool.Free(items[298]);
  std::vector<int> expected;
  for (int v = 1; v <= 10; ++v) expected.push_back(v);
  for (int v = 201; v <= 298; ++v) expected.push_back(v);
  expected.push_back(300);
  EXPECT_EQ(Walk(pool), expected);
  EXPECT_EQ(WalkBack(pool), std::vector<int>(expected.rbegin(), expected.rend()));
  pool.Free(items[299]);  // freed slots now reach the bump position
  expected.pop_back();
  EXPECT_EQ(Walk(pool), expected);
}

TYPED_TEST(TypedPool, WalkToleratesAllocationAndReleaseOfTheCurrentRecord) {
  MemPoolT<TypeParam> pool;
  Fill(pool, 5);
  typename MemPoolT<TypeParam>::Cursor c(pool);
  std::vector<int> seen;
  int added = 0;
  for (TypeParam* r = c.Item(); r; r = c.Next()) {
    seen.push_back(r->value);
    if (r->value % 2 == 0) pool.Free(r);  // release of the current record
    if (added < 3) {
      TypeParam* n = pool.Alloc();
      n->value = 100 + added++;
    }
  }
  // Records added ahead of the cursor are visited (100 and 102 by the bump position); 101
  // reused the freed slot of record 2, behind the cursor. No record is visited twice.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 100, 102}));
  EXPECT_EQ(Walk(pool), (std::vector<int>{1, 101, 3, 5}));

  // Releasing the newest record while standing on it ends the walk: the bump position was
  // rewound to it.
  MemPoolT<TypeParam> tail;
  auto items = Fill(tail, 3);
  typename MemPoolT<TypeParam>::Cursor t;
  ASSERT_EQ(t.SeekTo(tail, items[2]), items[2]);
  tail.Free(items[2]);
  EXPECT_EQ(t.Next(), nullptr);
}

TYPED_TEST(TypedPool, OrdinalsAreStableUntilASqueeze) {
  MemPoolT<TypeParam> pool;
  auto items = Fill(pool, 1500);  // a chain long enough for the block tables
  std::map<TypeParam*, int> ordinal;
  for (TypeParam* r : items) ordinal[r] = pool.IndexOf(r);
  for (int i = 0; i < 1500; ++i) EXPECT_EQ(ordinal[items[i]], i);
  for (int i = 0; i < 1500; i += 3) pool.Free(items[i]);
  Fill(pool, 200, 5000);
  for (int i = 1; i < 1500; i += 3) {
    EXPECT_EQ(pool.IndexOf(items[i]), i);
    EXPECT_EQ(pool.GetAt(i), items[i]);
  }
  EXPECT_EQ(pool.GetAt(-1), nullptr);
  int local = 0;
  EXPECT_EQ(pool.IndexOf(&local), -1);
  EXPECT_EQ(pool.IndexOf(nullptr), -1);
  TypeParam* last = items.back();
  EXPECT_FALSE(pool.IsDead(last));
  EXPECT_TRUE(pool.IsDead(items[0]));
  EXPECT_TRUE(pool.IsDead(pool.GetAllocPoint()));
}

TYPED_TEST(TypedPool, SpareBlocksHaveNoOrdinals) {
  MemPoolT<TypeParam> pool;
  const int perBlock = pool.GetItemsPerBlock();
  Fill(pool, 3 * perBlock);
  pool.Clear(false);  // every block becomes a spare except block 0
  EXPECT_EQ(pool.GetBlockCount(), 4);
  EXPECT_NE(pool.GetAt(1), nullptr);  // block 0: not tested for liveness
  EXPECT_EQ(pool.GetAt(perBlock), nullptr);
  EXPECT_EQ(pool.GetAt(3 * perBlock), nullptr);
}

TYPED_TEST(TypedPool, ClearKeepsBlocksForTheSameAllocations) {
  MemPoolT<TypeParam> pool;
  auto before = Fill(pool, 1000);
  const int blocks = pool.GetBlockCount();
  pool.Clear(false);
  EXPECT_EQ(pool.GetCount(), 0);
  auto after = Fill(pool, 1000);
  EXPECT_EQ(before, after);
  EXPECT_EQ(pool.GetBlockCount(), blocks);
  pool.Clear(true);
  EXPECT_EQ(pool.GetBlockCount(), 0);
  EXPECT_EQ(pool.GetAllocPoint(), nullptr);
  EXPECT_TRUE(Walk(pool).empty());
}

TYPED_TEST(TypedPool, StateRestoresAllocationsForUndo) {
  MemPoolT<TypeParam> pool;
  const MemPool::State empty = pool.GetState();
  auto items = Fill(pool, 20);
  pool.Free(items[5]);
  pool.Free(items[9]);
  const MemPool::State saved = pool.GetState();
  // The image of the two freed slots, as an undo record would keep it.
  TypeParam image5 = *items[5], image9 = *items[9];

  TypeParam* a = pool.Alloc();  // takes slot 9 from the free list
  TypeParam* b = pool.Alloc();  // slot 5
  TypeParam* c = pool.Alloc();  // a new slot
  EXPECT_FALSE(pool.IsDead(c));
  EXPECT_TRUE(pool.IsDead(c, saved));
  a->value = b->value = c->value = 99;
  *items[9] = image9;
  *items[5] = image5;
  pool.SetState(saved);
  EXPECT_EQ(pool.GetCount(), 18);
  EXPECT_TRUE(pool.IsDead(items[5]));
  std::vector<int> live = Walk(pool);
  EXPECT_EQ(live.size(), 18u);
  EXPECT_EQ(std::count(live.begin(), live.end(), 6), 0);
  EXPECT_EQ(std::count(live.begin(), live.end(), 10), 0);
  EXPECT_EQ(pool.Alloc(), items[9]);

  // Under an older state, records in blocks added since are not live either.
  auto later = Fill(pool, pool.GetItemsPerBlock() + 1, 500);
  EXPECT_NE(pool.IndexOf(later.back()) / pool.GetItemsPerBlock(), 0);
  EXPECT_TRUE(pool.IsDead(later.back(), saved));
  EXPECT_FALSE(pool.IsDead(later.back()));

  // A snapshot taken before the first block puts the pool back at its first slot.
  pool.SetState(empty);
  EXPECT_EQ(pool.GetCount(), 0);
  EXPECT_EQ(pool.Alloc(), items[0]);

  MemPoolT<TypeParam> other;
  Fill(other, 3);
  EXPECT_THROW(pool.SetState(other.GetState()), std::invalid_argument);
  EXPECT_EQ(pool.GetCount(), 1);
}

TYPED_TEST(TypedPool, BlocksMoveToAnotherPoolWithoutCopying) {
  MemPoolT<TypeParam> from, to;
  auto items = Fill(from, 400);
  Fill(to, 10);  // blocks of the receiving pool are released
  from.Free(items[7]);
  to.TakeState(from);
  from.Reset(true);
  EXPECT_EQ(from.GetCount(), 0);
  EXPECT_EQ(from.GetBlockCount(), 0);
  EXPECT_EQ(to.GetCount(), 399);
  EXPECT_EQ(to.IndexOf(items[300]), 300);
  EXPECT_EQ(to.Alloc(), items[7]);
  MemPool wrongSize(40, 2048);
  EXPECT_THROW(wrongSize.TakeState(to), std::invalid_argument);
}

TEST(MemPoolFreeMark, PoolsMarkFreedRecordsWhereTheRecordAllows) {
  EXPECT_EQ(MemPoolT<FlaggedRecord>::kFreeMark, PoolFreeMark::InFirstByte);
  EXPECT_EQ(MemPoolT<PlainRecord>::kFreeMark, PoolFreeMark::InBitmap);
  EXPECT_EQ(MemPoolT<double>::kFreeMark, PoolFreeMark::InBitmap);

  // A flag-word record carries the mark itself, so its copies show it.
  MemPoolT<FlaggedRecord> flagged;
  auto f = Fill(flagged, 4);
  f[1]->flags = 0x0002;
  flagged.Free(f[1]);
  EXPECT_EQ(f[1]->flags, 0x0003);
  EXPECT_EQ(flagged.Alloc()->flags, 0);
}

TEST(MemPoolFreeMark, RecordStartingWithADoubleStaysAlive) {
  // 1 + 2^-52: the lowest byte of the double, its first byte in memory, is 0x01.
  const double odd = 1.0000000000000002;
  unsigned char firstByte;
  std::memcpy(&firstByte, &odd, 1);
  ASSERT_EQ(firstByte & 1, 1);

  MemPoolT<PlainRecord> pool;
  auto items = Fill(pool, 6);
  for (PlainRecord* r : items) r->x = odd;
  pool.Free(items[1]);  // freed records now wait: walks look at liveness
  ASSERT_TRUE(pool.HasFreedItems());
  EXPECT_EQ(Walk(pool), (std::vector<int>{1, 3, 4, 5, 6}));
  EXPECT_FALSE(pool.IsDead(items[3]));
  EXPECT_EQ(items[3]->x, odd);  // the pool never touches a live record
  EXPECT_EQ(items[0]->x, odd);

  // Untyped pools over double-first data ask for the bitmap.
  MemPool raw(sizeof(double) * 2, 2048, PoolFreeMark::InBitmap);
  std::vector<double*> d;
  for (int i = 0; i < 5; ++i) {
    auto* p = static_cast<double*>(raw.Alloc());
    *p = odd;
    d.push_back(p);
  }
  raw.Free(d[2]);
  MemPool::Cursor c(raw);
  int n = 0;
  for (void* p = c.Item(); p; p = c.Next()) ++n;
  EXPECT_EQ(n, 4);
}

namespace {

// A squeezable pool as the model document builds one: each move is told as {old, new}.
template <class T>
class TestSqueezablePool : public ModelSpace::SqueezablePool<T> {
public:
  void Relocate(T* target, T* source) override {
    *target = *source;
    relocated.Notify({source, target});
  }
  Observable<ModelSpace::RelocationData<T>> relocated;
};

template <class T>
class RelocationLog : public Observer<ModelSpace::RelocationData<T>> {
public:
  void Notify(ModelSpace::RelocationData<T> moved) override { moves.push_back(moved); }
  std::vector<ModelSpace::RelocationData<T>> moves;
};

}  // namespace

TYPED_TEST(TypedPool, SqueezeFillsGapsFromTheEnd) {
  TestSqueezablePool<TypeParam> pool;
  RelocationLog<TypeParam> log;
  pool.relocated.Attach(&log);
  auto r = Fill(pool, 8);  // records 1..8 in slots 0..7
  pool.Free(r[1]);         // record 2
  pool.Free(r[4]);         // record 5
  pool.Squeeze();

  ASSERT_EQ(log.moves.size(), 2u);
  EXPECT_EQ(log.moves[0].from, r[7]);  // record 8 fills slot of record 2
  EXPECT_EQ(log.moves[0].to, r[1]);
  EXPECT_EQ(log.moves[1].from, r[6]);  // record 7 fills slot of record 5
  EXPECT_EQ(log.moves[1].to, r[4]);
  EXPECT_EQ(Walk(pool), (std::vector<int>{1, 8, 3, 4, 7, 6}));
  EXPECT_EQ(pool.GetCount(), 6);
  EXPECT_FALSE(pool.HasFreedItems());
  EXPECT_EQ(pool.GetAllocPoint(), r[6]);
  for (int i : {0, 2, 3, 5}) EXPECT_EQ(pool.IndexOf(r[i]), i);
  EXPECT_EQ(pool.Alloc(), r[6]);

  // Nothing to pack: no record moves.
  log.moves.clear();
  pool.Squeeze();
  EXPECT_TRUE(log.moves.empty());
}

TYPED_TEST(TypedPool, SqueezeAcrossBlocksKeepsEveryRecordOnce) {
  TestSqueezablePool<TypeParam> pool;
  RelocationLog<TypeParam> log;
  pool.relocated.Attach(&log);
  auto r = Fill(pool, 700);
  std::mt19937 rng(11);
  std::vector<int> kept;
  for (int i = 0; i < 700; ++i) {
    if (rng() % 3 == 0) pool.Free(r[i]);
    else kept.push_back(i + 1);
  }
  pool.Free(r[699]);  // the newest record too
  kept.pop_back();
  std::map<void*, int> ordinalBefore;
  for (int i = 0; i < 700; ++i) ordinalBefore[r[i]] = i;
  pool.Squeeze();
  std::vector<int> live = Walk(pool);
  ASSERT_EQ(live.size(), kept.size());
  std::sort(live.begin(), live.end());
  EXPECT_EQ(live, kept);
  // Packed: ordinal i holds a live record for every i below the count.
  for (int i = 0; i < pool.GetCount(); ++i) ASSERT_FALSE(pool.IsDead(pool.GetAt(i))) << i;
  EXPECT_TRUE(pool.IsDead(pool.GetAt(pool.GetCount())));
  for (const auto& m : log.moves) {
    EXPECT_EQ(m.to->value, m.from->value);
    EXPECT_GT(ordinalBefore.at(m.from), ordinalBefore.at(m.to));  // always from the end
  }
}

TYPED_TEST(TypedPool, SqueezeToAFullBlockLeavesTheBumpPositionInTheNextBlock) {
  TestSqueezablePool<TypeParam> pool;
  const int perBlock = pool.GetItemsPerBlock();
  auto r = Fill(pool, perBlock + 3);
  for (int i : {0, 5, perBlock - 1}) pool.Free(r[i]);
  pool.Squeeze();
  EXPECT_EQ(pool.GetCount(), perBlock);
  EXPECT_EQ(pool.GetCurrentBlock()->index, 1);
  EXPECT_EQ(pool.GetAllocPoint(), r[perBlock]);
  EXPECT_EQ(pool.Alloc(), r[perBlock]);
  EXPECT_EQ(pool.Alloc(), r[perBlock + 1]);
  EXPECT_EQ(Walk(pool).size(), static_cast<std::size_t>(perBlock + 2));
}

TEST(MemPoolSqueeze, EmptyPoolWithFreedSlotsRewinds) {
  TestSqueezablePool<FlaggedRecord> pool;
  auto r = Fill(pool, 4);
  MemPool::State state = pool.GetState();
  pool.Free(r[1]);
  state = pool.GetState();
  state.count = 0;  // a snapshot of an emptied pool that still lists freed slots
  pool.SetState(state);
  pool.Squeeze();
  EXPECT_FALSE(pool.HasFreedItems());
  EXPECT_EQ(pool.GetAllocPoint(), r[0]);
}

namespace {
struct Counted {
  static inline int live = 0;
  explicit Counted(int v) : value(v) {
    if (v < 0) throw std::runtime_error("negative");
    ++live;
  }
  ~Counted() { --live; }
  void* vtableLike = nullptr;
  int value;
};
}  // namespace

TEST(MemPoolC, DestroysTheLiveItemsOnly) {
  Counted::live = 0;
  {
    MemPoolC<Counted> pool;
    std::vector<Counted*> items;
    for (int i = 0; i < 300; ++i) items.push_back(pool.New(i));
    for (int i = 0; i < 300; i += 4) pool.Delete(items[i]);
    EXPECT_EQ(Counted::live, 225);
    Counted* next = pool.PeekNext();
    EXPECT_THROW(pool.New(-1), std::runtime_error);
    EXPECT_EQ(pool.PeekNext(), next);  // the slot went back
    EXPECT_EQ(pool.GetCount(), 225);
  }
  EXPECT_EQ(Counted::live, 0);
}
