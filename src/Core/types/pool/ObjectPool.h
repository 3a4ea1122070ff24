#pragma once
// A packed array of equal-sized elements: the first Count() elements are in
// use. Growing moves every element to a larger block (capacity x 3 + 10) and
// freeing moves the last element into the hole, so nothing may keep a raw
// pointer to an element beyond the current call: hold a Handle and resolve it.
//
// Elements are moved with their type's own relocation (move-construct at the
// destination, destroy the source), never as raw bytes: strings and
// containers may point into themselves. A pool without a relocation (only
// for trivially copyable elements) falls back to copying bytes.

class ObjectPool {
 public:
  // Moves the element at src to the raw memory at dst and ends src's life.
  // Must not run side effects beyond the move (see GameComponent::OnRemove).
  using Relocate = void (*)(void* dst, void* src);

  ObjectPool();
  ~ObjectPool();
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // A block of size x capacity bytes (contents undefined), count 0.
  void Init(int elementSize, int capacity, Relocate relocate = nullptr);
  // Frees the old block (its elements must have been destroyed) and makes a
  // new one.
  void Reset(int elementSize, int capacity, Relocate relocate = nullptr);
  // Frees the block; data null, size, count and capacity 0.
  void Release();

  void* Get(int index) const { return m_data + static_cast<long>(index) * m_elementSize; }
  // The address of a new element at the end; the caller constructs it.
  void* Allocate();
  // The caller has destroyed the element at p. The last element moves into
  // its place; returns the address now holding it (p itself when p was the
  // last element, whose index is then Count()), or null when the pool held
  // only p.
  void* Free(void* p);
  // Index of an element address.
  int IndexOf(const void* p) const {
    return static_cast<int>((static_cast<const char*>(p) - m_data) / m_elementSize);
  }

  int Count() const { return m_count; }
  int Capacity() const { return m_capacity; }
  int ElementSize() const { return m_elementSize; }
  bool Moved() const { return m_moved; }
  void ClearMoved() { m_moved = false; }
  bool HasBlock() const { return m_data != nullptr; }
  Relocate GetRelocate() const { return m_relocate; }

 private:
  char* m_data;
  int m_elementSize;
  int m_count;
  int m_capacity;
  bool m_moved;
  Relocate m_relocate;
};
