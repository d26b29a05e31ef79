#pragma once
// An allocator for large lists whose every element is written before it is read: elements
// made without arguments are left unset when the type needs no construction (trivially
// copyable and destructible, such as std::complex<double>), so that sizing a list costs no
// pass over its memory on one thread and the pages are first touched by the threads that
// fill them.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace SolverSpace {

template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    if constexpr (!(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>)) ::new (static_cast<void*>(p)) U;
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

/// A list sized without setting its elements (resize and the size constructor leave them unset).
template <class T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

}  // namespace SolverSpace
