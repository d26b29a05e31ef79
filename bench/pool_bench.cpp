// Memory pools: allocation and release rates, walks over a million records, squeezing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "kit/pools/mem_pool.h"
#include "kit/pools/squeezable_pool.h"

namespace {

// A model-style record (flag word first, the pool marks freed slots in it).
struct FlaggedNode {
  // Relies on flags staying the first member, since the mark is kept in the record's first byte.
  static constexpr PoolFreeMark kPoolFreeMark = PoolFreeMark::InFirstByte;
  std::uint16_t flags;
  std::int16_t stamp;
  std::int32_t label;
  void* link;
  float x, y, spacing;
  void* first;
};

// A data-first record (the pool keeps liveness in its bitmap).
struct PlainPoint {
  // On a usual 64-bit target this record takes 24 bytes and FlaggedNode 40 (8 before link, 8 for
  // link, 12 of floats, 4 of padding, 8 for first), so equal record counts cover different amounts
  // of memory.
  double t, value;
  void* next;
};

template <class T>
class BenchSqueezablePool : public ModelSpace::SqueezablePool<T> {
public:
  // Copies the members only. Pointers held elsewhere to the source slot are not updated, so
  // addresses gathered before a squeeze must not be used after it.
  void Relocate(T* target, T* source) override { *target = *source; }
};

template <class T>
void BM_PoolAlloc(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Built and destroyed inside the timed loop, so each iteration also pays for obtaining and
    // releasing the pool's memory.
    MemPoolT<T> pool;
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(pool.Alloc());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel("allocations");
}

// Allocation into blocks kept by Clear(false): no heap calls.
template <class T>
void BM_PoolAllocKeptBlocks(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  MemPoolT<T> pool;
  // Untimed first fill, so that the first Clear(false) already has blocks to keep.
  for (int i = 0; i < n; ++i) pool.Alloc();
  for (auto _ : state) {
    pool.Clear(false);
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(pool.Alloc());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel("allocations into kept blocks");
}

// Frees every second record in shuffled order, then allocates as many again, so the pool is full
// at the start of each iteration.
template <class T>
void BM_PoolFreeAndReuse(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  MemPoolT<T> pool;
  std::vector<T*> items;
  for (int i = 0; i < n; ++i) items.push_back(pool.Alloc());
  std::mt19937 rng(3);
  std::vector<int> order;
  for (int i = 0; i < n; i += 2) order.push_back(i);
  std::shuffle(order.begin(), order.end(), rng);
  for (auto _ : state) {
    for (int i : order) pool.Free(items[i]);
    // Stores the new address because a slot need not come back to the same index; the next round
    // frees through it.
    for (int i : order) items[i] = pool.Alloc();
    benchmark::ClobberMemory();
  }
  // Each index counts twice, one free and one allocation: n = 1,000,000 gives 500,000 indices and
  // 1,000,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * 2 * static_cast<std::int64_t>(order.size()));
  state.SetLabel("frees + reuses");
}

// Walk of a pool of range(0) records; range(1) = 1 frees every third record first.
template <class T>
void BM_PoolWalk(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  MemPoolT<T> pool;
  std::vector<T*> items;
  for (int i = 0; i < n; ++i) items.push_back(pool.Alloc());
  // Done before timing starts. For n = 1,000,000 this frees indices 0, 3, ... 999,999, which is
  // 333,334 records, and leaves 666,666 to walk.
  if (state.range(1))
    for (int i = 0; i < n; i += 3) pool.Free(items[i]);
  for (auto _ : state) {
    typename MemPoolT<T>::Cursor c;
    std::int64_t visited = 0;
    for (T* r = c.First(pool); r; r = c.Next()) ++visited;
    benchmark::DoNotOptimize(visited);
  }
  state.SetItemsProcessed(state.iterations() * pool.GetCount());
  state.SetLabel(state.range(1) ? "records walked, a third freed" : "records walked");
}

// Times the squeeze alone: filling, freeing and releasing the pool happen while the clock is
// paused.
template <class T>
void BM_PoolSqueeze(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::int64_t moved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BenchSqueezablePool<T> pool;
    std::vector<T*> items;
    for (int i = 0; i < n; ++i) items.push_back(pool.Alloc());
    for (int i = 0; i < n; i += 4) pool.Free(items[i]);
    state.ResumeTiming();
    pool.Squeeze();
    // Counts the freed slots, 250,000 for n = 1,000,000, not the calls to Relocate.
    moved += n / 4;
    state.PauseTiming();
    {
      // Takes over the contents and dies at the end of this inner scope, so they are released
      // before the clock resumes; pool itself is destroyed after that.
      BenchSqueezablePool<T> released(std::move(pool));
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(moved);
  state.SetLabel("a quarter of the records freed, squeezed");
}

// Nothing is freed here, so every index from 0 to n - 1 names a live record. The random draw is
// part of the measured time.
template <class T>
void BM_PoolOrdinals(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  MemPoolT<T> pool;
  std::vector<T*> items;
  for (int i = 0; i < n; ++i) items.push_back(pool.Alloc());
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, n - 1);
  for (auto _ : state) {
    const int i = pick(rng);
    benchmark::DoNotOptimize(pool.IndexOf(pool.GetAt(i)));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("GetAt + IndexOf");
}

}  // namespace

BENCHMARK_TEMPLATE(BM_PoolAlloc, FlaggedNode)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_PoolAlloc, PlainPoint)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_PoolAllocKeptBlocks, FlaggedNode)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_PoolAllocKeptBlocks, PlainPoint)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_PoolFreeAndReuse, FlaggedNode)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_PoolFreeAndReuse, PlainPoint)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_PoolWalk, FlaggedNode)->Args({1000000, 0})->Args({1000000, 1});
BENCHMARK_TEMPLATE(BM_PoolWalk, PlainPoint)->Args({1000000, 0})->Args({1000000, 1});
BENCHMARK_TEMPLATE(BM_PoolSqueeze, FlaggedNode)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PoolSqueeze, PlainPoint)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PoolOrdinals, FlaggedNode)->Arg(1000000);
