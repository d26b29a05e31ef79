#pragma once
// Memory pools of fixed-size records carved from 2048-byte blocks.
//
// A pool hands out zero-filled items, reuses freed items last-freed first, never moves a live
// item, numbers every slot by an ordinal (block number × items per block + slot in the block,
// freed slots included) and is walked in ordinal order by a cursor that tolerates allocation
// and release during the walk. Its allocation state can be saved and restored (undo).
//
// Liveness of a freed slot is kept in one of two places (PoolFreeMark):
// - InFirstByte: bit 0 of the item's first byte is set on a freed slot. Records that begin with
//   a flag word reserving bit 0 for the pool (the model's records) use this; their copies then
//   carry the mark themselves.
// - InBitmap: the pool keeps one bit per slot behind each block and never touches the first
//   bytes of a record. Typed pools use this unless the record type opts into InFirstByte, so a
//   record that starts with a float or a double stays alive whatever its first bit holds.
// In both modes a freed item's second 8-byte word holds the free-list link.
//
// Not synchronised: each pool is used by the one thread that owns it.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

/// Where a pool marks its freed slots.
enum class PoolFreeMark : std::uint8_t {
  InFirstByte,  ///< bit 0 of the item's first byte (the item reserves that bit while live)
  InBitmap,     ///< a bit per slot kept by the pool behind each block
};

/// Empty base of every pool.
class MemPoolContext {};

class MemPool;

/// Finds the blocks of a pool by item address or block number.
class IKVPageLocator {
public:
  struct BlockRef;
  /// The used block (up to the current block) whose item area holds the address; {null, -1}.
  virtual BlockRef FindByAddress(const MemPool& pool, const void* address) const = 0;
  /// Block number n if it is at most the current block's number; {null, -1} otherwise.
  virtual BlockRef FindByIndex(const MemPool& pool, int n) const = 0;

protected:
  ~IKVPageLocator() = default;
};

class MemPool : public MemPoolContext {
public:
  /// Header at the start of every block; item slots follow it.
  struct Block {
    Block* next;          ///< following block, null for the last
    Block* prev;          ///< preceding block, null for the first
    std::int32_t index;   ///< block number, 0 for the first block
    std::int32_t unused;  ///< padding to the 24-byte header
  };
  static constexpr int kHeaderBytes = 24;
  static constexpr int kMinItemSize = 16;
  /// The block size every pool of the program uses.
  static constexpr int kBlockBytes = 2048;

  /// Allocation state snapshot, the same four values as in the pool.
  struct State {
    void* freeHead = nullptr;      ///< item the next Alloc hands out; null while no block
    void* allocPoint = nullptr;    ///< first never-used slot of currentBlock
    Block* currentBlock = nullptr; ///< block holding allocPoint
    std::int32_t count = 0;        ///< live items
  };

  class Cursor;

  /// A pool with no item size and no locator; it hands out nothing until assigned.
  MemPool() noexcept = default;
  /// itemSize is raised to 16; an item that does not fit a block gives a pool that cannot
  /// allocate (item size and items per block 0).
  MemPool(int itemSize, int blockBytes, PoolFreeMark mark = PoolFreeMark::InFirstByte);
  /// Releases every block; never runs item destructors.
  virtual ~MemPool();
  MemPool(const MemPool&) = delete;
  MemPool& operator=(const MemPool&) = delete;
  /// Moving hands over the blocks; the source is left without blocks.
  MemPool(MemPool&& other) noexcept;
  MemPool& operator=(MemPool&& other) noexcept;

  /// A zero-filled item. Throws std::bad_alloc when no block can be had (pool unchanged) and
  /// std::length_error for a pool whose items do not fit a block.
  inline void* Alloc();
  /// Takes back a live item (its destructor, if any, has run).
  inline void Free(void* item);
  /// Forgets all items without running destructors; release frees the blocks, otherwise
  /// they stay as spares.
  void Clear(bool release);
  /// forget: drops every block pointer without freeing (another pool took the blocks over
  /// with TakeState); otherwise Clear(false).
  void Reset(bool forget);
  /// Takes over the blocks and allocation state of another pool of the same item size and
  /// free-mark mode; the caller then calls other.Reset(true). Blocks this pool owned before
  /// are released. Throws std::invalid_argument for a pool of another layout.
  void TakeState(const MemPool& other);
  State GetState() const noexcept { return {freeHead_, allocPoint_, currentBlock_, count_}; }
  /// Restores a snapshot; blocks added since stay as spares. Throws std::invalid_argument
  /// when the snapshot's block is not one of this pool's blocks (pool unchanged).
  void SetState(const State& state);
  /// Whether an item is not live under the pool's current state.
  bool IsDead(const void* item) const { return IsDead(item, GetState()); }
  /// Whether an item is not live under a given state of this pool.
  bool IsDead(const void* item, const State& state) const;
  /// The address the next Alloc hands out; adds the first block when there is none.
  void* PeekNext();
  /// The slot with an ordinal (freed slots too), null when out of range; not tested for
  /// liveness nor against the allocation point.
  void* GetAt(int index) const;
  /// Ordinal of a slot; -1 for null or an address outside the pool's used blocks.
  int IndexOf(const void* item) const;
  /// Conversions between an item and its undo-record reference (null stays null).
  static constexpr void* ItemToRef(void* item) noexcept { return item; }
  static constexpr void* RefToItem(void* ref) noexcept { return ref; }
  /// Sets the locator to the shared DefaultPageLocator.
  virtual void InitLocator();

  /// Names of the same operations as the model's code calls them.
  void Forget(bool dropBlocks) { Reset(dropBlocks); }
  void CopyState(const MemPool& other) { TakeState(other); }
  void RestoreState(const State& state) { SetState(state); }

  int GetCount() const noexcept { return count_; }
  bool IsEmpty() const noexcept { return count_ == 0; }
  /// Whether freed items wait for reuse below the allocation point.
  bool HasFreedItems() const noexcept { return freeHead_ != allocPoint_; }
  int GetItemSize() const noexcept { return itemSize_; }
  int GetItemsPerBlock() const noexcept { return itemsPerBlock_; }
  int GetBlockBytes() const noexcept { return blockBytes_; }
  /// Number of blocks in the chain, spares included.
  int GetBlockCount() const noexcept { return lastBlock_ ? lastBlock_->index + 1 : 0; }
  PoolFreeMark GetFreeMark() const noexcept { return mark_; }
  Block* GetFirstBlock() const noexcept { return firstBlock_; }
  Block* GetLastBlock() const noexcept { return lastBlock_; }
  Block* GetCurrentBlock() const noexcept { return currentBlock_; }
  void* GetAllocPoint() const noexcept { return allocPoint_; }
  const IKVPageLocator* GetLocator() const noexcept { return locator_; }

protected:
  /// Packs the live items into the first slots (see SqueezablePool); relocate moves the live
  /// item `source` into the free slot `target`.
  using RelocateFn = void (*)(void* context, void* target, void* source);
  void SqueezeSlots(RelocateFn relocate, void* context) noexcept;

  IKVPageLocator* locator_ = nullptr;

private:
  friend class DefaultPageLocator;
  friend class Cursor;
  struct BlockIndex;
  struct BlockIndexDeleter {
    void operator()(BlockIndex* index) const noexcept;
  };
  using BlockIndexPtr = std::unique_ptr<BlockIndex, BlockIndexDeleter>;

  static char* FirstSlot(Block* b) noexcept { return reinterpret_cast<char*>(b) + kHeaderBytes; }
  char* EndOfItems(Block* b) const noexcept { return reinterpret_cast<char*>(b) + blockUsed_; }
  bool InItemArea(const Block* b, const void* a) const noexcept {
    auto p = reinterpret_cast<std::uintptr_t>(a), s = reinterpret_cast<std::uintptr_t>(b);
    return p >= s + kHeaderBytes && p < s + blockUsed_;
  }
  std::uint64_t* Bits(Block* b) const noexcept {
    return reinterpret_cast<std::uint64_t*>(reinterpret_cast<char*>(b) + bitmapOffset_);
  }
  int SlotOf(const Block* b, const void* item) const noexcept {
    return static_cast<int>((static_cast<const char*>(item) - reinterpret_cast<const char*>(b) -
                             kHeaderBytes) / itemSize_);
  }
  bool IsMarked(Block* b, int slot, const void* item) const noexcept {
    if (mark_ == PoolFreeMark::InFirstByte) return (*static_cast<const unsigned char*>(item) & 1u) != 0;
    return (Bits(b)[slot >> 6] >> (slot & 63) & 1u) != 0;
  }
  static void* LinkOf(const void* item) noexcept {
    void* link;
    std::memcpy(&link, static_cast<const char*>(item) + 8, sizeof link);
    return link;
  }
  static void SetLink(void* item, void* link) noexcept {
    std::memcpy(static_cast<char*>(item) + 8, &link, sizeof link);
  }

  void AddBlock();
  void FreeBlocks() noexcept;
  void ClearBits(Block* upTo) noexcept;
  void RebuildBits() noexcept;
  BlockIndexPtr MakeIndex(std::size_t capacity) const;
  void PrepareIndex(int blockCount);
  void IndexAdd(Block* b) noexcept;
  void ClearMark(Block* b, int slot, char* item) noexcept;
  [[noreturn]] void ThrowUnusable() const;
  void AllocSlow();
  void AllocFromFreeListBitmap(char* item) noexcept;
  void FreeToList(char* item) noexcept;
  void Rewind() noexcept;
  /// The used block (number <= current block's) whose item area holds a.
  Block* LocateUsed(const void* a, int* number) const noexcept;
  Block* LocateByNumber(int n) const noexcept;
  bool OwnsBlock(const Block* b) const noexcept;

  char* freeHead_ = nullptr;
  char* allocPoint_ = nullptr;
  Block* currentBlock_ = nullptr;
  std::int32_t count_ = 0;
  Block* firstBlock_ = nullptr;
  Block* lastBlock_ = nullptr;
  std::uint16_t itemSize_ = 0;
  std::uint16_t blockUsed_ = 0;
  std::uint16_t blockBytes_ = 0;
  std::uint16_t itemsPerBlock_ = 0;
  std::uint32_t bitmapOffset_ = 0;  ///< start of the slot bitmap behind the block (InBitmap)
  std::uint16_t bitmapWords_ = 0;   ///< 64-bit words of the bitmap, 0 with InFirstByte
  PoolFreeMark mark_ = PoolFreeMark::InFirstByte;
  BlockIndexPtr index_;  ///< block tables of long chains, null for short ones
};

struct IKVPageLocator::BlockRef {
  MemPool::Block* block = nullptr;
  std::int32_t number = -1;
};

/// The locator every pool uses: the chain walk for short chains, block tables for long ones.
class DefaultPageLocator : public IKVPageLocator {
public:
  virtual ~DefaultPageLocator() = default;
  BlockRef FindByAddress(const MemPool& pool, const void* address) const override;
  BlockRef FindByIndex(const MemPool& pool, int n) const override;
  /// The instance shared by all pools.
  static DefaultPageLocator& Shared();
};

/// A walking position over the live items of a pool, in ordinal order. Items allocated during
/// the walk are visited; the current item may be freed before the next step.
class MemPool::Cursor {
public:
  Cursor() noexcept = default;
  /// A cursor on the first live item of a pool.
  explicit Cursor(const MemPool& pool) noexcept { First(pool); }

  /// Starts at the first live item; null for an empty pool.
  void* First(const MemPool& pool) noexcept;
  /// Starts at the last live item; null for an empty pool.
  void* Last(const MemPool& pool) noexcept;
  /// The following live item, null at the end.
  inline void* Next() noexcept;
  /// The preceding live item, null before the first.
  void* Prev() noexcept;
  /// Positions on the slot holding an address (not tested for liveness); null when the
  /// address lies in no block of the pool.
  void* SeekTo(const MemPool& pool, const void* address) noexcept;
  /// The current item, null at the end.
  void* Item() const noexcept { return item_; }

private:
  void* End() noexcept;
  void* NextSkippingFreed() noexcept;
  void Enter(Block* b, int number, int slot) noexcept;

  char* item_ = nullptr;        ///< current item, null at the end
  char* blockFirst_ = nullptr;  ///< first slot of the current block
  char* blockLast_ = nullptr;   ///< last slot of the current block
  char* end_ = nullptr;         ///< the pool's allocation point as seen at the last step
  Block* block_ = nullptr;      ///< current block
  const MemPool* pool_ = nullptr;
  int blockNumber_ = -1;        ///< number of the current block
  int slot_ = 0;                ///< slot of the current item in its block
};

// ---- hot paths ----------------------------------------------------------------------------

inline void* MemPool::Alloc() {
  if (!freeHead_) AllocSlow();  // first block, or an unusable pool (throws)
  char* item = freeHead_;
  if (item != allocPoint_) {
    freeHead_ = static_cast<char*>(LinkOf(item));
    if (bitmapWords_) AllocFromFreeListBitmap(item);
  } else {
    allocPoint_ += itemSize_;
    if (allocPoint_ == EndOfItems(currentBlock_)) {
      if (currentBlock_ == lastBlock_) {
        // The block is full: the next block is added at once. On failure the pool is put
        // back as it was.
        allocPoint_ -= itemSize_;
        AddBlock();
      } else {
        currentBlock_ = currentBlock_->next;
        allocPoint_ = FirstSlot(currentBlock_);
      }
    }
    freeHead_ = allocPoint_;
  }
  std::memset(item, 0, itemSize_);
  ++count_;
  return item;
}

inline void MemPool::Free(void* p) {
  char* item = static_cast<char*>(p);
  if (--count_ <= 0) {
    Rewind();
    return;
  }
  if (freeHead_ == allocPoint_) {
    if (item + itemSize_ == allocPoint_) {
      allocPoint_ = freeHead_ = item;
      return;
    }
    if (allocPoint_ == FirstSlot(currentBlock_) && currentBlock_->prev &&
        item + itemSize_ == EndOfItems(currentBlock_->prev)) {
      allocPoint_ = freeHead_ = item;
      currentBlock_ = currentBlock_->prev;
      return;
    }
  }
  FreeToList(item);
}

inline void* MemPool::Cursor::Next() noexcept {
  if (!item_) return nullptr;
  const MemPool& p = *pool_;
  if (p.allocPoint_ != end_) {
    const int current = p.currentBlock_ ? p.currentBlock_->index : -1;
    const bool below = current > blockNumber_ ||
                       (current == blockNumber_ && std::less<const char*>()(item_, p.allocPoint_));
    if (!below) return End();
  }
  if (p.freeHead_ != p.allocPoint_) return NextSkippingFreed();
  if (item_ == blockLast_) {
    Block* next = block_->next;
    if (!next) return End();
    Enter(next, blockNumber_ + 1, 0);
  } else {
    item_ += p.itemSize_;
    ++slot_;
  }
  if (item_ == p.allocPoint_) return End();
  end_ = p.allocPoint_;
  return item_;
}

// ---- typed pools --------------------------------------------------------------------------

namespace kv_pool_detail {
template <class T>
concept DeclaresFreeMark = requires {
  { T::kPoolFreeMark } -> std::convertible_to<PoolFreeMark>;
};
template <class T>
constexpr PoolFreeMark FreeMarkOf() {
  if constexpr (DeclaresFreeMark<T>) return T::kPoolFreeMark;
  else return PoolFreeMark::InBitmap;
}
}  // namespace kv_pool_detail

/// Typed facade over MemPool for items of type T, in 2048-byte blocks. A record that keeps
/// bit 0 of its first byte for the pool declares
///   static constexpr PoolFreeMark kPoolFreeMark = PoolFreeMark::InFirstByte;
/// every other type gets the pool's bitmap. U is the same type as T.
template <class T, class U = T>
class MemPoolT : public MemPool {
  static_assert(alignof(T) <= 8, "pooled items are 8-byte aligned");
  static_assert(sizeof(T) <= kBlockBytes - kHeaderBytes, "item does not fit a 2048-byte block");

public:
  using Item = T;
  static constexpr PoolFreeMark kFreeMark = kv_pool_detail::FreeMarkOf<T>();

  MemPoolT() : MemPool(static_cast<int>(sizeof(T)), kBlockBytes, kFreeMark) {}

  /// Zero-filled raw memory for a T (no constructor runs).
  T* Alloc() { return static_cast<T*>(MemPool::Alloc()); }
  void Free(T* item) { MemPool::Free(item); }
  T* PeekNext() { return static_cast<T*>(MemPool::PeekNext()); }
  T* GetAt(int index) const { return static_cast<T*>(MemPool::GetAt(index)); }
  // IndexOf and IsDead take any item pointer as they are.

  /// Typed walking position.
  class Cursor : public MemPool::Cursor {
  public:
    Cursor() noexcept = default;
    explicit Cursor(const MemPoolT& pool) noexcept : MemPool::Cursor(pool) {}
    T* First(const MemPoolT& pool) noexcept { return static_cast<T*>(MemPool::Cursor::First(pool)); }
    T* Last(const MemPoolT& pool) noexcept { return static_cast<T*>(MemPool::Cursor::Last(pool)); }
    T* Next() noexcept { return static_cast<T*>(MemPool::Cursor::Next()); }
    T* Prev() noexcept { return static_cast<T*>(MemPool::Cursor::Prev()); }
    T* SeekTo(const MemPoolT& pool, const T* item) noexcept {
      return static_cast<T*>(MemPool::Cursor::SeekTo(pool, item));
    }
    T* Item() const noexcept { return static_cast<T*>(MemPool::Cursor::Item()); }
  };
};

/// Typed pool of objects with destructors: New constructs, Delete destroys, and the pool's
/// destructor destroys the items still live (Clear does not).
template <class T>
class MemPoolC : public MemPoolT<T, T> {
public:
  MemPoolC() = default;
  MemPoolC(MemPoolC&&) noexcept = default;
  MemPoolC& operator=(MemPoolC&& other) noexcept {
    if (this != &other) {
      DestroyLive();
      MemPool::operator=(std::move(other));
    }
    return *this;
  }
  ~MemPoolC() override { DestroyLive(); }

  /// Allocates and constructs a T in place; a throwing constructor gives the slot back.
  template <class... Args>
  T* New(Args&&... args) {
    T* item = this->Alloc();
    try {
      return ::new (static_cast<void*>(item)) T(std::forward<Args>(args)...);
    } catch (...) {
      this->Free(item);
      throw;
    }
  }
  /// Destroys a live item and gives its slot back; null is ignored.
  void Delete(T* item) {
    if (!item) return;
    item->~T();
    this->Free(item);
  }

private:
  void DestroyLive() noexcept {
    typename MemPoolT<T, T>::Cursor cursor;
    for (T* item = cursor.First(*this); item; item = cursor.Next()) item->~T();
    this->Clear(true);
  }
};
