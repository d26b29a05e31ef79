#pragma once
// An allocator for large lists whose every element is written before it is read: elements
// made without arguments are left unset when the type needs no construction (trivially
// copyable and destructible, such as std::complex<double>), so that sizing a list costs no
// pass over its memory on one thread and the pages are first touched by the threads that
// fill them. Blocks of kLargeBlock bytes or more are mapped on their own on huge-page
// boundaries and advised as huge pages: filling one is a fault per 2 MB rather than per 4 kB,
// and returning it unmaps a few hundred pages rather than a hundred thousand, which holds up
// every other thread's mapping while it runs.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv::base {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kLargeBlock = 2 * kHugePage;

/// `bytes` of memory left unset (mapped, so zero, when large); freed by FreeBlock(p, bytes).
inline void* AllocateBlock(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* const mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  // One huge page more is mapped and both ends trimmed, so that the block starts on a boundary.
  char* const raw = static_cast<char*>(mapped);
  char* const base = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(raw) + kHugePage - 1) / kHugePage * kHugePage);
  if (base > raw) ::munmap(raw, static_cast<std::size_t>(base - raw));
  if (raw + kHugePage > base) ::munmap(base + size, static_cast<std::size_t>(raw + kHugePage - base));
#ifdef MADV_HUGEPAGE
  ::madvise(base, size, MADV_HUGEPAGE);
#endif
  return base;
}

inline void FreeBlock(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kLargeBlock) {
    ::operator delete(p);
    return;
  }
  ::munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

/// Memory from the heap, with elements made without arguments left unset when their type needs
/// no construction: for lists set in parallel whose freed memory should stay with the heap.
template <class T>
struct UnsetHeapAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetHeapAllocator<U>;
  };
  UnsetHeapAllocator() = default;
  template <class U>
  UnsetHeapAllocator(const UnsetHeapAllocator<U>&) noexcept {}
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
bool operator==(const UnsetHeapAllocator<T>&, const UnsetHeapAllocator<U>&) noexcept {
  return true;
}

/// The same, with large blocks mapped on their own (AllocateBlock).
template <class T>
struct UnsetAllocator : UnsetHeapAllocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeBlock(p, n * sizeof(T)); }
};

template <class T, class U>
bool operator==(const UnsetAllocator<T>&, const UnsetAllocator<U>&) noexcept {
  return true;
}

/// A list sized without setting its elements (resize and the size constructor leave them unset).
template <class T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

}  // namespace kv::base
