// An append-only sequence stored in fixed-size blocks, for the unbounded
// per-sample history: growing it never moves the elements already stored,
// so no append copies the whole history and memory never transiently
// doubles the way a doubling array's reallocation does. Only the small
// block index (one pointer per block of 64 KiB) is ever reallocated.
// Random access is one shift and one mask.
#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

template <class T>
class ChunkedList {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 16;
  static constexpr size_t kPerBlock =
      std::bit_floor(sizeof(T) < kBlockBytes ? kBlockBytes / sizeof(T) : 1);
  static constexpr int kShift = std::countr_zero(kPerBlock);

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const_iterator(const ChunkedList* list, size_t i) : list_(list), i_(i) {}
    reference operator*() const { return (*list_)[i_]; }
    pointer operator->() const { return &(*list_)[i_]; }
    reference operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { const_iterator t = *this; ++i_; return t; }
    const_iterator& operator--() { --i_; return *this; }
    const_iterator operator--(int) { const_iterator t = *this; --i_; return t; }
    const_iterator& operator+=(difference_type n) { i_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { i_ -= n; return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }
    friend std::strong_ordering operator<=>(const const_iterator& a,
                                            const const_iterator& b) {
      return a.i_ <=> b.i_;
    }

   private:
    const ChunkedList* list_ = nullptr;
    size_t i_ = 0;
  };

  // Blocks are freed without destroying what they hold.
  static_assert(std::is_trivially_destructible_v<T>);

  void push_back(const T& value) {
    // Raw storage, not value-initialized: a block's pages become resident
    // as samples fill them, not all 64 KiB at the first sample.
    if ((size_ & (kPerBlock - 1)) == 0)
      blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[kPerBlock * sizeof(T)]));
    std::construct_at(slot(size_), value);
    ++size_;
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return *slot(i); }
  const T& operator[](size_t i) const { return *slot(i); }
  const T& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  // The byte array gives its T array implicit life.
  T* slot(size_t i) const {
    std::byte* block = blocks_[i >> kShift].get();
    return reinterpret_cast<T*>(block) + (i & (kPerBlock - 1));
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t size_ = 0;
};
