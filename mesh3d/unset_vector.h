#pragma once
// Vectors whose elements are default-initialized rather than value-initialized: a resize
// leaves trivial elements unwritten, so a large table's fresh pages are first touched where
// it is filled, side by side, instead of being zeroed on one thread beforehand (at a million
// cells, zeroing the bisection's tables alone took some 50 ms on the thread preparing it).

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv::mesh3d {

template <class T>
struct UnsetAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() noexcept = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T, class U>
bool operator==(const UnsetAllocator<T>&, const UnsetAllocator<U>&) noexcept {
  return true;
}

/// Elements of trivial types are left unset by resize: every one must be written before it
/// is read.
template <class T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

}  // namespace kv::mesh3d
