#pragma once
// Pools that can be packed: the model document squeezes its record pools before saving so that
// the live records occupy the first ordinals without gaps.

#include "kit/pools/mem_pool.h"

namespace ModelSpace {

/// A record that moved or went away: `to` is null when the record was freed.
template <class T>
struct RelocationData {
  T* from = nullptr;
  T* to = nullptr;
};

/// A typed pool whose live records can be packed into its first slots. The derived pool moves
/// one record in Relocate and announces the move; Squeeze decides which records move.
template <class T, class Base = MemPoolC<T>>
class SqueezablePool : public Base {
public:
  /// Moves the live record `source` into the free slot `target` and redirects every reference
  /// to it. Called only by Squeeze; must not throw.
  virtual void Relocate(T* target, T* source) = 0;

  /// Packs the pool: records in front of the first gap keep their places, the last live record
  /// fills the first gap, the one before it the next gap, and so on; each record moves at most
  /// once. A pool without freed slots is left as it is; a pool without live records is rewound
  /// to its first block. Blocks behind the packed records stay allocated; the count is unchanged.
  void Squeeze() noexcept {
    this->SqueezeSlots(
        [](void* self, void* target, void* source) {
          static_cast<SqueezablePool*>(self)->Relocate(static_cast<T*>(target),
                                                       static_cast<T*>(source));
        },
        this);
  }
};

}  // namespace ModelSpace
