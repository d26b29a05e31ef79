/*
 * Hands out fixed-size slots from a doubly linked chain of zeroed blocks and takes freed slots
 * back on a list threaded through the slots themselves. The allocation point in the current block
 * separates slots handed out so far from untouched ones; the free list ends there, so a free head
 * equal to it means that no freed slot waits. A mark per freed slot, in its first byte or in a
 * bitmap behind the block, lets cursors and the squeeze skip it. Whatever moves the allocation
 * point back must also bring the bitmap into line. Long chains keep tables that find a block by
 * number or address.
 */
#include "kit/pools/mem_pool.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Chains up to this many blocks are searched by walking them; longer ones keep block tables.
constexpr int kLinearBlocks = 8;

// Blocks are separate allocations, and the built-in < gives no dependable order between those;
// std::less does, which the sort and the binary searches need.
bool AddressLess(const MemPool::Block* a, const MemPool::Block* b) {
  return std::less<const MemPool::Block*>()(a, b);
}
}  // namespace

/// Block tables of a long chain: by number, and by address for lookups of items.
struct MemPool::BlockIndex {
  // Entry n is the block whose index is n, because blocks are only appended; LocateByNumber relies
  // on it.
  std::vector<Block*> byNumber;
  std::vector<Block*> byAddress;  ///< sorted by address
};

// BlockIndex is a complete type only in this source file, so its delete has to stand here.
void MemPool::BlockIndexDeleter::operator()(BlockIndex* index) const noexcept { delete index; }

// ---- construction -------------------------------------------------------------------------

MemPool::MemPool(int itemSize, int blockBytes, PoolFreeMark mark) : mark_(mark) {
  if (itemSize < kMinItemSize) itemSize = kMinItemSize;
  // Block sizes are 16-bit; a larger request gives a pool that cannot allocate.
  if (blockBytes > 0 && blockBytes <= 65528) blockBytes_ = static_cast<std::uint16_t>(blockBytes);
  // A layout that does not fit leaves itemsPerBlock_ at 0. That value marks the pool as unusable:
  // AllocSlow throws on it, while GetAt and IndexOf answer null and -1.
  if (blockBytes_ >= itemSize + kHeaderBytes) {
    itemSize_ = static_cast<std::uint16_t>(itemSize);
    itemsPerBlock_ = static_cast<std::uint16_t>((blockBytes_ - kHeaderBytes) / itemSize);
    blockUsed_ = static_cast<std::uint16_t>(kHeaderBytes + itemsPerBlock_ * itemSize);
  }
  if (mark_ == PoolFreeMark::InBitmap && itemsPerBlock_ > 0) {
    // The bitmap starts at the next multiple of 8 so that its 64-bit words are aligned. A block of
    // 1020 bytes puts it at 1024, and 100 items need (100 + 63) / 64 = 2 words.
    bitmapOffset_ = (static_cast<std::uint32_t>(blockBytes_) + 7u) & ~7u;
    bitmapWords_ = static_cast<std::uint16_t>((itemsPerBlock_ + 63) / 64);
  }
  MemPool::InitLocator();
}

MemPool::~MemPool() { FreeBlocks(); }

MemPool::MemPool(MemPool&& other) noexcept { *this = std::move(other); }

MemPool& MemPool::operator=(MemPool&& other) noexcept {
  if (this == &other) return *this;
  FreeBlocks();
  // The source gives up its chain, count and tables but keeps its layout and locator, so it
  // remains usable as an empty pool.
  freeHead_ = std::exchange(other.freeHead_, nullptr);
  allocPoint_ = std::exchange(other.allocPoint_, nullptr);
  currentBlock_ = std::exchange(other.currentBlock_, nullptr);
  count_ = std::exchange(other.count_, 0);
  firstBlock_ = std::exchange(other.firstBlock_, nullptr);
  lastBlock_ = std::exchange(other.lastBlock_, nullptr);
  index_ = std::move(other.index_);
  locator_ = other.locator_;
  itemSize_ = other.itemSize_;
  blockUsed_ = other.blockUsed_;
  blockBytes_ = other.blockBytes_;
  itemsPerBlock_ = other.itemsPerBlock_;
  bitmapOffset_ = other.bitmapOffset_;
  bitmapWords_ = other.bitmapWords_;
  mark_ = other.mark_;
  return *this;
}

void MemPool::InitLocator() { locator_ = &DefaultPageLocator::Shared(); }

// ---- blocks -------------------------------------------------------------------------------

MemPool::BlockIndexPtr MemPool::MakeIndex(std::size_t capacity) const {
  // The tables are finished before the caller stores them, so a failed allocation in here leaves
  // the pool as it was.
  BlockIndexPtr index(new BlockIndex);
  index->byNumber.reserve(capacity);
  index->byAddress.reserve(capacity);
  for (Block* b = firstBlock_; b; b = b->next) index->byNumber.push_back(b);
  index->byAddress = index->byNumber;
  std::sort(index->byAddress.begin(), index->byAddress.end(), AddressLess);
  return index;
}

void MemPool::PrepareIndex(int blockCount) {
  // The ninth block creates the tables with room for 18 entries, the nineteenth enlarges them to
  // 38. Growing ahead of need keeps IndexAdd free of allocation.
  if (blockCount <= kLinearBlocks) return;
  const auto wanted = static_cast<std::size_t>(blockCount);
  if (!index_) {
    index_ = MakeIndex(2 * wanted);
    return;
  }
  if (index_->byNumber.capacity() < wanted) {
    index_->byNumber.reserve(2 * wanted);
    index_->byAddress.reserve(2 * wanted);
  } else if (index_->byAddress.capacity() < wanted) {
    // The two capacities can differ: if the second reserve above throws after the first succeeded,
    // only byNumber has grown. The next call then ends up here.
    index_->byAddress.reserve(2 * wanted);
  }
}

void MemPool::IndexAdd(Block* b) noexcept {
  if (!index_) return;
  // Capacity was reserved by PrepareIndex, so neither insertion allocates.
  index_->byNumber.push_back(b);
  auto& byAddress = index_->byAddress;
  byAddress.insert(std::upper_bound(byAddress.begin(), byAddress.end(), b, AddressLess), b);
}

void MemPool::AddBlock() {
  // With a bitmap the allocation runs past blockBytes_: offset 1024 and 2 words make 1040 bytes.
  // The zeroed memory means that every slot of a new block starts unmarked, in either kind of
  // pool.
  const std::size_t bytes =
      bitmapWords_ ? bitmapOffset_ + bitmapWords_ * sizeof(std::uint64_t) : blockBytes_;
  void* raw = std::calloc(1, bytes);
  if (!raw) throw std::bad_alloc();
  const int number = lastBlock_ ? lastBlock_->index + 1 : 0;
  try {
    // Both steps that can fail, the allocation and this one, come before the block is linked.
    // After an exception the chain, the allocation point and the count are unchanged. The new
    // block is not yet in the chain, so tables built here lack it until IndexAdd enters it.
    PrepareIndex(number + 1);
  } catch (...) {
    std::free(raw);
    throw;
  }
  Block* b = static_cast<Block*>(raw);
  b->next = nullptr;
  b->prev = lastBlock_;
  b->index = number;
  if (lastBlock_) lastBlock_->next = b;
  else firstBlock_ = b;
  lastBlock_ = currentBlock_ = b;
  allocPoint_ = freeHead_ = FirstSlot(b);
  IndexAdd(b);
}

// Only memory is released; no destructor of an item runs. Each prev link is read before its block
// is freed.
void MemPool::FreeBlocks() noexcept {
  for (Block* b = lastBlock_; b;) {
    Block* prev = b->prev;
    std::free(b);
    b = prev;
  }
  freeHead_ = allocPoint_ = nullptr;
  currentBlock_ = firstBlock_ = lastBlock_ = nullptr;
  count_ = 0;
  index_.reset();
}

void MemPool::ThrowUnusable() const {
  throw std::length_error("memory pool: items of " + std::to_string(itemSize_) +
                          " bytes do not fit a block of " + std::to_string(blockBytes_) +
                          " bytes");
}

void MemPool::AllocSlow() {
  if (itemsPerBlock_ == 0) ThrowUnusable();
  AddBlock();
}

// ---- free marks ---------------------------------------------------------------------------

void MemPool::ClearMark(Block* b, int slot, char* item) noexcept {
  if (mark_ == PoolFreeMark::InFirstByte) {
    *reinterpret_cast<unsigned char*>(item) &= static_cast<unsigned char>(~1u);
  } else {
    // Slot 70 is bit 6 of word 1.
    Bits(b)[slot >> 6] &= ~(std::uint64_t{1} << (slot & 63));
  }
}

// Clears up to and including upTo; null clears the whole chain. Pools that mark in the first byte
// have no bitmap and are left alone.
void MemPool::ClearBits(Block* upTo) noexcept {
  if (!bitmapWords_) return;
  for (Block* b = firstBlock_; b; b = b->next) {
    std::memset(Bits(b), 0, bitmapWords_ * sizeof(std::uint64_t));
    if (b == upTo) break;
  }
}

void MemPool::AllocFromFreeListBitmap(char* item) noexcept {
  // A freed item of a bitmap pool keeps its block in its first word.
  Block* b;
  // The stored pointer saves a search for the block. FreeToList and RebuildBits write it there.
  std::memcpy(&b, item, sizeof b);
  ClearMark(b, SlotOf(b, item), item);
}

// The item must be a live slot of this pool. The bitmap branch looks its block up, whereas the
// first-byte branch marks and links it without a lookup.
void MemPool::FreeToList(char* item) noexcept {
  if (mark_ == PoolFreeMark::InFirstByte) {
    *reinterpret_cast<unsigned char*>(item) |= 1u;
  } else {
    int number;
    Block* b = LocateUsed(item, &number);
    if (!b) {  // not an item of this pool: nothing to take back
      ++count_;
      return;
    }
    const int slot = SlotOf(b, item);
    Bits(b)[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    // The block pointer occupies the first word and the link lies outside it: RebuildBits rewrites
    // this word and still reads the link afterwards.
    std::memcpy(item, &b, sizeof b);
  }
  SetLink(item, freeHead_);
  freeHead_ = item;
}

// The bits describe the present, so after a return to an earlier state they are derived anew from
// that state's free list. The allocation point ends the list. With 3 blocks of 100 slots the walk
// stops after 300 steps at the latest, even if the links form a ring.
void MemPool::RebuildBits() noexcept {
  ClearBits(nullptr);
  // The free list runs through the freed items' links; a walk is bounded by the slots in use.
  long limit = static_cast<long>(GetBlockCount()) * itemsPerBlock_;
  for (char* p = freeHead_; p && p != allocPoint_ && limit-- > 0;) {
    int number;
    Block* b = LocateUsed(p, &number);
    if (!b) break;
    const int slot = SlotOf(b, p);
    Bits(b)[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    std::memcpy(p, &b, sizeof b);
    p = static_cast<char*>(LinkOf(p));
  }
}

// ---- state --------------------------------------------------------------------------------

void MemPool::Rewind() noexcept {
  // Bits are set only for slots waiting on the free list, so the clearing is skipped when the list
  // is empty. It has to come before currentBlock_ goes back, since that block bounds the range.
  // The blocks themselves stay for reuse.
  if (bitmapWords_ && freeHead_ != allocPoint_) ClearBits(currentBlock_);
  currentBlock_ = firstBlock_;
  freeHead_ = allocPoint_ = firstBlock_ ? FirstSlot(firstBlock_) : nullptr;
  count_ = 0;
}

void MemPool::Clear(bool release) {
  if (release) {
    FreeBlocks();
    return;
  }
  Rewind();
}

void MemPool::Reset(bool forget) {
  if (!forget) {
    Clear(false);
    return;
  }
  // The blocks are dropped without being freed, so another pool must hold them by now, normally
  // one that called TakeState on this pool. Otherwise their memory is lost.
  freeHead_ = allocPoint_ = nullptr;
  currentBlock_ = firstBlock_ = lastBlock_ = nullptr;
  count_ = 0;
  index_.reset();
}

void MemPool::TakeState(const MemPool& other) {
  if (&other == this) return;
  if (other.itemSize_ != itemSize_ || other.blockBytes_ != blockBytes_ || other.mark_ != mark_)
    throw std::invalid_argument("memory pool: blocks taken over from a pool of another layout");
  // Afterwards both pools point to the same blocks, and one of them has to let go with Reset(true)
  // before it is destroyed, or the blocks are freed twice. The tables are built first because that
  // can throw, and up to here this pool is unchanged.
  BlockIndexPtr index;
  if (other.GetBlockCount() > kLinearBlocks)
    index = other.MakeIndex(2 * static_cast<std::size_t>(other.GetBlockCount()));
  // When both pools already share the chain, freeing it would destroy the very blocks being taken
  // over.
  if (firstBlock_ != other.firstBlock_) FreeBlocks();
  freeHead_ = other.freeHead_;
  allocPoint_ = other.allocPoint_;
  currentBlock_ = other.currentBlock_;
  firstBlock_ = other.firstBlock_;
  lastBlock_ = other.lastBlock_;
  count_ = other.count_;
  index_ = std::move(index);
}

void MemPool::SetState(const State& state) {
  // A state without a free head restarts at the first block; blocks added since then stay in the
  // chain.
  if (!state.freeHead) {
    currentBlock_ = firstBlock_;
    freeHead_ = allocPoint_ = firstBlock_ ? FirstSlot(firstBlock_) : nullptr;
    count_ = state.count;
    ClearBits(nullptr);
    return;
  }
  Block* b = state.currentBlock;
  const char* point = static_cast<const char*>(state.allocPoint);
  if (!OwnsBlock(b) || point < FirstSlot(b) || point >= EndOfItems(b))
    throw std::invalid_argument("memory pool: allocation state of another pool");
  freeHead_ = static_cast<char*>(state.freeHead);
  allocPoint_ = static_cast<char*>(state.allocPoint);
  currentBlock_ = b;
  count_ = state.count;
  // This must follow the assignments above, because the walk starts at freeHead_, ends at
  // allocPoint_ and finds blocks only up to currentBlock_.
  if (bitmapWords_) RebuildBits();
}

// ---- lookups ------------------------------------------------------------------------------

MemPool::Block* MemPool::LocateUsed(const void* a, int* number) const noexcept {
  // Searches the blocks up to the current one; later blocks, kept after a rewind, hold no items in
  // use and give null. The current and the first block are tried before any search.
  if (!a || !currentBlock_) return nullptr;
  if (InItemArea(currentBlock_, a)) {
    *number = currentBlock_->index;
    return currentBlock_;
  }
  if (InItemArea(firstBlock_, a)) {
    *number = 0;
    return firstBlock_;
  }
  const int last = currentBlock_->index;
  if (index_) {
    const auto& byAddress = index_->byAddress;
    // A block begins below its items, so the only candidate is the last block starting at or below
    // the address. With blocks at 1000, 5000 and 9000, address 5200 finds 9000 and steps back to
    // 5000. InItemArea then rejects headers and gaps between blocks.
    auto it = std::upper_bound(byAddress.begin(), byAddress.end(),
                               static_cast<const Block*>(a), AddressLess);
    if (it == byAddress.begin()) return nullptr;
    Block* b = *--it;
    if (!InItemArea(b, a) || b->index > last) return nullptr;
    *number = b->index;
    return b;
  }
  for (Block* b = firstBlock_; b; b = b->next) {
    if (InItemArea(b, a)) {
      *number = b->index;
      return b;
    }
    if (b == currentBlock_) break;
  }
  return nullptr;
}

MemPool::Block* MemPool::LocateByNumber(int n) const noexcept {
  if (n < 0 || !currentBlock_ || n > currentBlock_->index) return nullptr;
  if (index_) return index_->byNumber[static_cast<std::size_t>(n)];
  Block* b = firstBlock_;
  while (b && b->index != n) b = b->next;
  return b;
}

// Compares addresses without reading through b, so even a pointer to a block that is gone can be
// asked about. Unlike LocateUsed it covers the whole chain, since a state to be restored may lie
// beyond the current block.
bool MemPool::OwnsBlock(const Block* b) const noexcept {
  if (!b) return false;
  if (index_) {
    const auto& byAddress = index_->byAddress;
    return std::binary_search(byAddress.begin(), byAddress.end(), b, AddressLess);
  }
  for (const Block* p = firstBlock_; p; p = p->next)
    if (p == b) return true;
  return false;
}

// Tells whether an item falls outside what was live in the given state. With the state's
// allocation point at block 2, slot 5, an unmarked slot 4 of that block is live, while slot 5 and
// everything in block 3 are dead. Marks count only if the state had freed slots waiting.
bool MemPool::IsDead(const void* item, const State& state) const {
  if (!locator_) return true;
  const IKVPageLocator::BlockRef ref = locator_->FindByAddress(*this, item);
  if (!ref.block) return true;
  if (state.freeHead != state.allocPoint && IsMarked(ref.block, SlotOf(ref.block, item), item))
    return true;
  if (!state.currentBlock) return true;  // the state had no block: nothing was live
  const int stateBlock = state.currentBlock->index;
  return ref.number > stateBlock ||
         (ref.number == stateBlock && !std::less<const void*>()(item, state.allocPoint));
}

// Only looks: the slot stays at the head of the list and count_ does not change, though an empty
// list makes the pool add a block.
void* MemPool::PeekNext() {
  if (!freeHead_) AllocSlow();
  return freeHead_;
}

// Numbers count slots, freed ones included. With 100 items per block, number 250 is slot 50 of
// block 2, and IndexOf turns that slot back into 250. A squeeze can give an item another number.
void* MemPool::GetAt(int index) const {
  if (index < 0 || itemsPerBlock_ == 0) return nullptr;
  Block* b = nullptr;
  if (index < itemsPerBlock_) b = firstBlock_;
  else if (locator_) b = locator_->FindByIndex(*this, index / itemsPerBlock_).block;
  if (!b) return nullptr;
  return FirstSlot(b) + (index % itemsPerBlock_) * itemSize_;
}

int MemPool::IndexOf(const void* item) const {
  if (!item || itemsPerBlock_ == 0) return -1;
  Block* b;
  int number;
  if (firstBlock_ && InItemArea(firstBlock_, item)) {
    b = firstBlock_;
    number = 0;
  } else {
    if (!locator_) return -1;
    const IKVPageLocator::BlockRef ref = locator_->FindByAddress(*this, item);
    if (!ref.block) return -1;
    b = ref.block;
    number = ref.number;
  }
  return number * itemsPerBlock_ + SlotOf(b, item);
}

// ---- squeeze ------------------------------------------------------------------------------

void MemPool::SqueezeSlots(RelocateFn relocate, void* context) noexcept {
  // Closes the gaps by moving live items from the end into freed slots near the start, so the
  // order of items is not kept. With slots 0 to 5 in use and 1 and 3 freed, item 5 moves to slot 1
  // and item 4 to slot 3; the fingers meet at 3 and the allocation point becomes slot 4. Moved
  // items change address and only relocate learns of it. It must not throw, as this function is
  // noexcept.
  if (freeHead_ == allocPoint_) return;
  if (count_ <= 0) {
    Rewind();
    return;
  }
  const int perBlock = itemsPerBlock_;
  auto slotItem = [this](Block* b, int slot) { return FirstSlot(b) + slot * itemSize_; };
  // F walks forward from the first slot, R backward from the allocation point.
  Block* fb = firstBlock_;
  int fs = 0;
  Block* rb = currentBlock_;
  int rs = SlotOf(currentBlock_, allocPoint_);
  auto met = [&] { return fb == rb && fs == rs; };
  for (;;) {
    bool done = false;
    do {
      if (rs == 0) {
        rb = rb->prev;
        rs = perBlock - 1;
      } else {
        --rs;
      }
      // Checked after every single step so that the fingers cannot pass each other. The break
      // leaves only the inner loop; done carries the result to the outer one.
      if (met()) {
        done = true;
        break;
      }
    } while (IsMarked(rb, rs, slotItem(rb, rs)));
    if (done) break;
    while (IsMarked(fb, fs, slotItem(fb, fs)) == false) {
      if (++fs == perBlock) {
        fb = fb->next;
        fs = 0;
      }
      if (met()) {
        done = true;
        break;
      }
    }
    if (done) break;
    char* target = slotItem(fb, fs);
    relocate(context, target, slotItem(rb, rs));
    // The target is live now. If its mark stayed, F would stop here again and the next move would
    // overwrite this item.
    ClearMark(fb, fs, target);
  }
  // Everything before F is live; F itself is live unless it is a freed slot.
  const long used = static_cast<long>(fb->index) * perBlock + fs +
                    (IsMarked(fb, fs, slotItem(fb, fs)) ? 0 : 1);
  Block* b = fb;
  // A block filled exactly passes the allocation point on to slot 0 of its successor: 200 live
  // items at 100 per block lead to block 2.
  if (used >= static_cast<long>(b->index + 1) * perBlock && b->next) b = b->next;
  const int slot = static_cast<int>(used - static_cast<long>(b->index) * perBlock);
  // Marks left between the new and the old allocation point are stale. They are cleared while
  // currentBlock_ still names the old end of the range.
  ClearBits(currentBlock_);
  currentBlock_ = b;
  allocPoint_ = freeHead_ = slotItem(b, slot);
}

// ---- locator ------------------------------------------------------------------------------

IKVPageLocator::BlockRef DefaultPageLocator::FindByAddress(const MemPool& pool,
                                                           const void* address) const {
  int number = -1;
  MemPool::Block* b = pool.LocateUsed(address, &number);
  if (!b) return {};
  return {b, number};
}

IKVPageLocator::BlockRef DefaultPageLocator::FindByIndex(const MemPool& pool, int n) const {
  MemPool::Block* b = pool.LocateByNumber(n);
  if (!b) return {};
  return {b, n};
}

DefaultPageLocator& DefaultPageLocator::Shared() {
  // The locator keeps no data about a pool and receives it with each call, so one object can serve
  // many pools.
  static DefaultPageLocator shared;
  return shared;
}

// ---- cursor -------------------------------------------------------------------------------

void MemPool::Cursor::Enter(Block* b, int number, int slot) noexcept {
  const MemPool& p = *pool_;
  block_ = b;
  blockNumber_ = number;
  blockFirst_ = FirstSlot(b);
  blockLast_ = p.EndOfItems(b) - p.itemSize_;
  slot_ = slot;
  item_ = blockFirst_ + slot * p.itemSize_;
}

void* MemPool::Cursor::End() noexcept {
  item_ = blockFirst_ = blockLast_ = nullptr;
  block_ = nullptr;
  blockNumber_ = -1;
  slot_ = 0;
  // The cursor now stands on no item, and Prev returns null from here; First, Last or SeekTo put
  // it back on one.
  end_ = pool_ ? pool_->allocPoint_ : nullptr;
  return nullptr;
}

void* MemPool::Cursor::First(const MemPool& pool) noexcept {
  pool_ = &pool;
  end_ = pool.allocPoint_;
  if (pool.count_ <= 0 || !pool.firstBlock_) return End();
  Enter(pool.firstBlock_, 0, 0);
  if (item_ == pool.allocPoint_) return End();
  // Without freed slots everything below the allocation point is live, and the marks need not be
  // read.
  if (pool.freeHead_ != pool.allocPoint_ && pool.IsMarked(block_, 0, item_))
    return NextSkippingFreed();
  return item_;
}

void* MemPool::Cursor::NextSkippingFreed() noexcept {
  const MemPool& p = *pool_;
  if (p.mark_ == PoolFreeMark::InBitmap) {
    // Whole bitmap words at a time: a clear bit is a live slot.
    int from = slot_ + 1;
    for (;;) {
      // In the current block only slots below the allocation point have been handed out.
      const int limit = block_ == p.currentBlock_ ? p.SlotOf(block_, p.allocPoint_) : p.itemsPerBlock_;
      const std::uint64_t* bits = p.Bits(block_);
      for (int s = from; s < limit;) {
        // Inverting turns live slots into 1 bits, and the shift drops those before s. With bits 3
        // and 4 set and s = 3, two zeros precede the first 1, so s becomes 5. If nothing is left,
        // (s | 63) + 1 goes on to the next word, from 70 to 128.
        const std::uint64_t live = ~bits[s >> 6] >> (s & 63);
        if (!live) {
          s = (s | 63) + 1;
          continue;
        }
        s += std::countr_zero(live);
        // Bits past the last item or the allocation point are clear too and look live, so the
        // limit decides.
        if (s >= limit) break;
        slot_ = s;
        item_ = blockFirst_ + s * p.itemSize_;
        end_ = p.allocPoint_;
        return item_;
      }
      if (block_ == p.currentBlock_ || !block_->next) return End();
      Enter(block_->next, blockNumber_ + 1, 0);
      from = 0;
    }
  }
  for (;;) {
    if (item_ == blockLast_) {
      Block* next = block_->next;
      if (!next) return End();
      Enter(next, blockNumber_ + 1, 0);
    } else {
      item_ += p.itemSize_;
      ++slot_;
    }
    if (item_ == p.allocPoint_) return End();
    if (!p.IsMarked(block_, slot_, item_)) break;
  }
  end_ = p.allocPoint_;
  return item_;
}

void* MemPool::Cursor::Last(const MemPool& pool) noexcept {
  pool_ = &pool;
  end_ = pool.allocPoint_;
  Block* current = pool.currentBlock_;
  if (pool.count_ <= 0 || !current) return End();
  const int atPoint = pool.SlotOf(current, pool.allocPoint_);
  // An allocation point at slot 0 means that the last item handed out is the final slot of the
  // previous block.
  if (atPoint == 0) {
    if (!current->prev) return End();
    Enter(current->prev, current->index - 1, pool.itemsPerBlock_ - 1);
  } else {
    Enter(current, current->index, atPoint - 1);
  }
  // end_ already equals the allocation point, so Prev does not call back into Last.
  if (pool.freeHead_ != pool.allocPoint_ && pool.IsMarked(block_, slot_, item_)) return Prev();
  return item_;
}

void* MemPool::Cursor::Prev() noexcept {
  if (!item_) return nullptr;
  const MemPool& p = *pool_;
  // The allocation point moved since the cursor's last step, for example by a rewind or a squeeze.
  // If the item is no longer below it, going back starts again from the present last item.
  if (p.allocPoint_ != end_) {
    const int current = p.currentBlock_ ? p.currentBlock_->index : -1;
    const bool below = current > blockNumber_ ||
                       (current == blockNumber_ && std::less<const char*>()(item_, p.allocPoint_));
    if (!below) return Last(p);
  }
  const bool skip = p.freeHead_ != p.allocPoint_;
  for (;;) {
    if (item_ == blockFirst_) {
      Block* prev = block_->prev;
      if (!prev) return End();
      Enter(prev, blockNumber_ - 1, p.itemsPerBlock_ - 1);
    } else {
      item_ -= p.itemSize_;
      --slot_;
    }
    if (!skip || !p.IsMarked(block_, slot_, item_)) break;
  }
  end_ = p.allocPoint_;
  return item_;
}

void* MemPool::Cursor::SeekTo(const MemPool& pool, const void* address) noexcept {
  pool_ = &pool;
  end_ = pool.allocPoint_;
  Block* b = nullptr;
  int number = -1;
  if (pool.firstBlock_ && pool.InItemArea(pool.firstBlock_, address)) {
    b = pool.firstBlock_;
    number = 0;
  } else if (pool.lastBlock_ && pool.InItemArea(pool.lastBlock_, address)) {
    b = pool.lastBlock_;
    number = b->index;
  } else if (pool.locator_) {
    const IKVPageLocator::BlockRef ref = pool.locator_->FindByAddress(pool, address);
    b = ref.block;
    number = ref.number;
  }
  if (!b) return End();
  // The slot is not tested for being live, so the cursor can also stand on a freed one.
  Enter(b, number, pool.SlotOf(b, address));
  return item_;
}
