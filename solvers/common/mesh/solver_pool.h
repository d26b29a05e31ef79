#pragma once
// A typed pool of fixed-size records for the solver's edge items: stable addresses, items
// handed out in allocation order from chunks, a free list, and a walk of live items in
// allocation order. Items are value-initialised on Alloc.
//
// A chunk holds the items alone: what tells a freed item from a live one is kept beside the
// chunk, and only once an item of it has been freed, so a pool that never frees (the solver's
// blocks hold all their items until they are released at once) costs nothing per item beyond
// the item itself, and a chunk's memory is first written where its items are handed out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace SolverSpace {

template <class T>
class SolverPool {
  static_assert(std::is_trivially_destructible_v<T>, "pool items are never destroyed one by one");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "chunks are allocated with the default alignment");

public:
  explicit SolverPool(std::size_t chunkItems = 1024) : chunkItems_(chunkItems ? chunkItems : 1) {}
  SolverPool(SolverPool&&) noexcept = default;
  SolverPool& operator=(SolverPool&&) noexcept = default;
  SolverPool(const SolverPool&) = delete;
  SolverPool& operator=(const SolverPool&) = delete;

  /// A value-initialised item; reuses freed items first.
  T* Alloc() {
    if (!free_.empty()) {
      const Place at = free_.back();
      free_.pop_back();
      chunks_[at.chunk].dead[at.index] = 0;
      ++count_;
      return ::new (static_cast<void*>(chunks_[at.chunk].items.get() + at.index)) T{};
    }
    if (inUse_ == 0 || used_ == chunkItems_) {
      if (inUse_ == chunks_.size()) chunks_.emplace_back(chunkItems_);
      ++inUse_;
      used_ = 0;
    }
    T* item = chunks_[inUse_ - 1].items.get() + used_++;
    ++count_;
    return ::new (static_cast<void*>(item)) T{};
  }
  /// Returns a live item to the pool.
  void Free(T* item) {
    for (std::size_t c = 0; c < inUse_; ++c) {
      Chunk& chunk = chunks_[c];
      const std::size_t n = (c + 1 == inUse_) ? used_ : chunkItems_;
      if (item < chunk.items.get() || item >= chunk.items.get() + n) continue;
      const std::size_t k = static_cast<std::size_t>(item - chunk.items.get());
      if (chunk.dead.empty()) chunk.dead.assign(chunkItems_, 0);
      if (chunk.dead[k]) return;
      chunk.dead[k] = 1;
      free_.push_back({c, k});
      --count_;
      return;
    }
  }
  /// Forgets every item; release also frees the chunks.
  void Clear(bool release) {
    if (release) {
      chunks_.clear();
      chunks_.shrink_to_fit();
    } else {
      for (Chunk& chunk : chunks_) chunk.dead.clear();
    }
    free_.clear();
    if (release) free_.shrink_to_fit();
    inUse_ = 0;
    used_ = 0;
    count_ = 0;
  }
  /// Number of live items.
  std::size_t Count() const noexcept { return count_; }
  /// The ordinal-th slot in allocation order (live or not), null out of range.
  T* SlotAt(std::size_t ordinal) const noexcept {
    const std::size_t c = ordinal / chunkItems_, k = ordinal % chunkItems_;
    if (c >= inUse_ || (c + 1 == inUse_ && k >= used_)) return nullptr;
    return chunks_[c].items.get() + k;
  }
  /// Calls fn(T&) for every live item in allocation order.
  template <class Fn>
  void ForEach(Fn&& fn) {
    for (std::size_t c = 0; c < inUse_; ++c) {
      const std::size_t n = (c + 1 == inUse_) ? used_ : chunkItems_;
      T* items = chunks_[c].items.get();
      const std::vector<std::uint8_t>& dead = chunks_[c].dead;
      if (dead.empty()) {
        for (std::size_t k = 0; k < n; ++k) fn(items[k]);
      } else {
        for (std::size_t k = 0; k < n; ++k)
          if (!dead[k]) fn(items[k]);
      }
    }
  }

private:
  struct Release {
    void operator()(T* p) const noexcept { ::operator delete(static_cast<void*>(p)); }
  };
  struct Chunk {
    explicit Chunk(std::size_t n) : items(static_cast<T*>(::operator new(n * sizeof(T)))) {}
    std::unique_ptr<T, Release> items;  ///< storage for the chunk's items, constructed on Alloc
    std::vector<std::uint8_t> dead;     ///< per item, 1 when freed; empty while none is
  };
  struct Place {
    std::size_t chunk, index;
  };
  std::size_t chunkItems_;
  std::vector<Chunk> chunks_;
  std::vector<Place> free_;
  std::size_t inUse_ = 0;   // chunks handed out from (the rest are spares)
  std::size_t used_ = 0;    // slots used in the last chunk in use
  std::size_t count_ = 0;
};

}  // namespace SolverSpace
