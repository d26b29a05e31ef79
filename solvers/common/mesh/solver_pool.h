#pragma once
// A typed pool of fixed-size records for the solver's edge items: stable addresses, items
// handed out in allocation order from chunks, a free list, and a walk of live items in
// allocation order. Items are value-initialised on Alloc.

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace SolverSpace {

template <class T>
class SolverPool {
public:
  explicit SolverPool(std::size_t chunkItems = 1024) : chunkItems_(chunkItems ? chunkItems : 1) {}
  SolverPool(SolverPool&&) noexcept = default;
  SolverPool& operator=(SolverPool&&) noexcept = default;
  SolverPool(const SolverPool&) = delete;
  SolverPool& operator=(const SolverPool&) = delete;

  /// A value-initialised item; reuses freed items first.
  T* Alloc() {
    if (free_) {
      Slot* s = free_;
      free_ = s->nextFree;
      s->live = true;
      ++count_;
      return ::new (static_cast<void*>(&s->item)) T{};
    }
    if (inUse_ == 0 || used_ == chunkItems_) {
      if (inUse_ == chunks_.size()) chunks_.emplace_back(new Slot[chunkItems_]);
      ++inUse_;
      used_ = 0;
    }
    Slot* s = &chunks_[inUse_ - 1][used_++];
    s->live = true;
    ++count_;
    return ::new (static_cast<void*>(&s->item)) T{};
  }
  /// Returns a live item to the pool.
  void Free(T* item) {
    Slot* s = reinterpret_cast<Slot*>(item);
    if (!s->live) return;
    s->live = false;
    s->nextFree = free_;
    free_ = s;
    --count_;
  }
  /// Forgets every item; release also frees the chunks.
  void Clear(bool release) {
    if (release) {
      chunks_.clear();
      chunks_.shrink_to_fit();
    } else {
      for (std::size_t c = 0; c < inUse_; ++c)
        for (std::size_t k = 0; k < chunkItems_; ++k) chunks_[c][k].live = false;
    }
    inUse_ = 0;
    used_ = 0;
    free_ = nullptr;
    count_ = 0;
  }
  /// Number of live items.
  std::size_t Count() const noexcept { return count_; }
  /// The ordinal-th slot in allocation order (live or not), null out of range.
  T* SlotAt(std::size_t ordinal) const noexcept {
    const std::size_t c = ordinal / chunkItems_, k = ordinal % chunkItems_;
    if (c >= inUse_ || (c + 1 == inUse_ && k >= used_)) return nullptr;
    return &chunks_[c][k].item;
  }
  /// Calls fn(T&) for every live item in allocation order.
  template <class Fn>
  void ForEach(Fn&& fn) {
    for (std::size_t c = 0; c < inUse_; ++c) {
      const std::size_t n = (c + 1 == inUse_) ? used_ : chunkItems_;
      for (std::size_t k = 0; k < n; ++k)
        if (chunks_[c][k].live) fn(chunks_[c][k].item);
    }
  }

private:
  // The item comes first so that an item pointer is the slot pointer.
  struct Slot {
    T item{};
    Slot* nextFree = nullptr;
    bool live = false;
  };
  std::size_t chunkItems_;
  std::vector<std::unique_ptr<Slot[]>> chunks_;
  std::size_t inUse_ = 0;   // chunks handed out from (the rest are spares)
  std::size_t used_ = 0;    // slots used in the last chunk in use
  Slot* free_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace SolverSpace
