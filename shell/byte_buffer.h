// The byte buffer pictures and files are built in.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A picture or file buffer is written in full right after allocation, so
// zero filling it first would only double the memory traffic of a large
// one.
template <class T>
struct uninitialised_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = uninitialised_allocator<U>;
  };
  uninitialised_allocator() = default;
  template <class U>
  uninitialised_allocator(const uninitialised_allocator<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ByteBuffer = std::vector<uint8_t, uninitialised_allocator<uint8_t>>;
