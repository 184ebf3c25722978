#pragma once

#include <cstddef>
#include <new>

namespace os {

// Allocates on 64-byte boundaries: picture rows that start on a cache line are read and written by
// the widest vectors without a load or store crossing two lines (which costs the pixel loops
// about twice the time). For std::vector's allocator parameter.
template <typename T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};

  CacheLineAllocator() = default;
  template <typename U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}

  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlignment); }

  template <typename U>
  bool operator==(const CacheLineAllocator<U>&) const {
    return true;
  }
};

}  // namespace os
