#pragma once
// The handle table of one space: 16,384 slots shared by the space's objects
// and all its components. A free list hands out the most recently released
// slot first.
#include "Core/types/handle/Handle.h"

class HandleTable {
 public:
  static constexpr int kMaxEntries = 16384;

  HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Links every slot into the free list with generation 0.
  void Reset();
  // Enters an object; returns its handle. When every slot is in use the
  // condition is reported and the invalid handle is returned: the caller
  // must undo its allocation.
  Handle Add(void* object);
  // Releases a live handle's slot. A handle that does not resolve is
  // reported and ignored (releasing it would corrupt the free list).
  void Remove(Handle handle);
  // The object of a live handle, or null.
  void* Get(Handle handle) const;
  // Re-points a live handle to the object's new address.
  void Update(void* object, Handle handle);

  int FreeCount() const { return m_freeCount; }

 private:
  struct Entry {
    unsigned short m_nextFree;
    unsigned short m_generation;
    unsigned int m_flags;  // kInUse while the slot holds an object
    void* m_object;
  };
  static constexpr unsigned int kInUse = 2;

  bool Live(Handle handle) const;

  int m_freeCount;
  int m_firstFree;
  Entry m_entries[kMaxEntries];
};
