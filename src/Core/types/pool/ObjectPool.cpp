/*
 * Keeps elements of one size packed at the front of a single heap block. Allocate hands out the
 * slot after the last element and grows the block when it is full; Free fills the hole from the
 * end. Both can change addresses, so the owner must update whatever points at the elements: Moved
 * tells of growth, and the return value of Free tells of a filled hole.
 */
#include "Core/types/pool/ObjectPool.h"

#include <cstdlib>
#include <cstring>

ObjectPool::ObjectPool()
    : m_data(nullptr), m_elementSize(1), m_count(0), m_capacity(0), m_moved(false),
      m_relocate(nullptr) {}

ObjectPool::~ObjectPool() { Release(); }

void ObjectPool::Init(int elementSize, int capacity, Relocate relocate) {
  m_elementSize = elementSize > 0 ? elementSize : 1;
  m_capacity = capacity > 0 ? capacity : 0;
  m_data = m_capacity ? static_cast<char*>(std::malloc(static_cast<size_t>(m_elementSize) * m_capacity))
                      : nullptr;
  if (!m_data) m_capacity = 0;
  m_count = 0;
  m_moved = false;
  m_relocate = relocate;
}

void ObjectPool::Reset(int elementSize, int capacity, Relocate relocate) {
  std::free(m_data);
  m_data = nullptr;
  Init(elementSize, capacity, relocate);
}

void ObjectPool::Release() {
  std::free(m_data);
  m_data = nullptr;
  m_elementSize = 0;
  m_count = 0;
  m_capacity = 0;
}

void* ObjectPool::Allocate() {
  if (m_elementSize <= 0) m_elementSize = 1;
  if (m_count == m_capacity) {
    // The + 10 lets a pool of capacity 0 grow: 0 becomes 10, then 10 becomes 40.
    const int newCapacity = m_capacity * 3 + 10;
    char* block = static_cast<char*>(std::calloc(static_cast<size_t>(newCapacity), m_elementSize));
    if (!block) return nullptr;
    for (int i = 0; i < m_count; ++i) {
      char* dst = block + static_cast<long>(i) * m_elementSize;
      char* src = m_data + static_cast<long>(i) * m_elementSize;
      if (m_relocate)
        m_relocate(dst, src);
      else
        std::memcpy(dst, src, m_elementSize);
    }
    std::free(m_data);
    m_data = block;
    m_capacity = newCapacity;
    m_moved = true;
  }
  return Get(m_count++);
}

void* ObjectPool::Free(void* p) {
  if (m_count <= 0) return nullptr;
  // With 5 elements and index 1 freed, the count drops to 4, which is also the index of the
  // element that moves into slot 1.
  --m_count;
  if (m_count == 0) return nullptr;
  const int index = IndexOf(p);
  if (index != m_count) {
    void* last = Get(m_count);
    if (m_relocate)
      m_relocate(p, last);
    else
      std::memcpy(p, last, m_elementSize);
  }
  return p;
}
