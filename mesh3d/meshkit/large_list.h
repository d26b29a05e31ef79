#pragma once
// Lists of a volume mesh's size (millions of tetrahedra, facets, links) whose every element is
// written before it is read. Sized without setting their elements (for types that need no
// construction), so no thread makes a pass over the memory first and its pages are first
// touched by the threads that fill them; blocks of a few megabytes or more are mapped on their
// own, on huge-page boundaries and advised as huge pages, so that filling one takes a fault
// per 2 MB rather than per 4 kB.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv::meshkit {

namespace large_list {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kMapped = 2 * kHugePage;

inline std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

inline void* take(std::size_t bytes) {
  if (bytes < kMapped) return ::operator new(bytes);
  const std::size_t size = mappedSize(bytes);
  void* const mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  // A huge page more is mapped and the ends beyond the aligned block given back.
  char* const raw = static_cast<char*>(mapped);
  char* const base = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(raw) + kHugePage - 1) / kHugePage * kHugePage);
  if (base > raw) ::munmap(raw, static_cast<std::size_t>(base - raw));
  if (raw + kHugePage > base) ::munmap(base + size, static_cast<std::size_t>(raw + kHugePage - base));
#ifdef MADV_HUGEPAGE
  ::madvise(base, size, MADV_HUGEPAGE);
#endif
  return base;
}

inline void give(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kMapped) ::operator delete(p);
  else ::munmap(p, mappedSize(bytes));
}

}  // namespace large_list

template <class T>
struct UnsetAllocator {
  using value_type = T;
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(large_list::take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { large_list::give(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    if constexpr (!(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>)) ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const UnsetAllocator&, const UnsetAllocator&) noexcept { return true; }
};

/// A list whose resize and size constructor leave trivial elements unset.
template <class T>
using LargeList = std::vector<T, UnsetAllocator<T>>;

}  // namespace kv::meshkit
