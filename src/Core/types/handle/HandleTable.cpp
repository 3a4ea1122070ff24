/*
 * Issues and resolves handles over a fixed array whose unused slots form a linked free list. Add
 * takes the list's head, Remove puts a slot back there, and lookups go through Live, which checks
 * range, use and generation.
 */
#include "Core/types/handle/HandleTable.h"

#include <cstring>

#include "Base/util/debug/ReportAssert.h"

HandleTable::HandleTable() : m_freeCount(0), m_firstFree(0) {
  std::memset(static_cast<void*>(m_entries), 0, sizeof(m_entries));
  Reset();
}

// Generations restart at 0, so handles issued earlier must be discarded: they could match new
// entries.
void HandleTable::Reset() {
  for (int i = 0; i < kMaxEntries - 1; ++i) {
    m_entries[i].m_nextFree = static_cast<unsigned short>(i + 1);
    m_entries[i].m_generation = 0;
    m_entries[i].m_flags = 0;
    m_entries[i].m_object = nullptr;
  }
  Entry& last = m_entries[kMaxEntries - 1];
  // This link ends the chain; Add relies on the free count, not on a marker, to detect exhaustion.
  last.m_nextFree = 0;
  last.m_generation = 0;
  last.m_flags = 0;
  last.m_object = nullptr;
  m_freeCount = kMaxEntries;
  m_firstFree = 0;
}

Handle HandleTable::Add(void* object) {
  if (m_freeCount <= 0) {
    REPORT("The handle table is full (%d handles); nothing more can be created in this space.",
           kMaxEntries);
    return INVALID_HANDLE;
  }
  const int slot = m_firstFree;
  Entry& e = m_entries[slot];
  e.m_flags |= kInUse;
  e.m_object = object;
  m_firstFree = e.m_nextFree;
  --m_freeCount;
  return Handle(static_cast<unsigned int>(slot), e.m_generation);
}

bool HandleTable::Live(Handle handle) const {
  if (!handle.IsValid()) return false;
  const unsigned int slot = handle.GetSlot();
  // A handle can encode slots up to 65535, well past the array's end.
  if (slot >= static_cast<unsigned int>(kMaxEntries)) return false;
  const Entry& e = m_entries[slot];
  return (e.m_flags & kInUse) != 0 && e.m_generation == handle.GetGeneration();
}

void HandleTable::Remove(Handle handle) {
  if (!Live(handle)) {
    REPORT("Released a handle (0x%08x) that does not resolve.", handle.GetValue());
    return;
  }
  const unsigned int slot = handle.GetSlot();
  Entry& e = m_entries[slot];
  // Slot 5 first yields 0x00000005; after one release it yields 0x00010005, and the old value
  // stops resolving.
  ++e.m_generation;  // wraps at 16 bits
  e.m_flags &= ~kInUse;
  e.m_object = nullptr;
  e.m_nextFree = static_cast<unsigned short>(m_firstFree);
  m_firstFree = static_cast<int>(slot);
  ++m_freeCount;
}

void* HandleTable::Get(Handle handle) const {
  return Live(handle) ? m_entries[handle.GetSlot()].m_object : nullptr;
}

// Unlike Remove, a dead handle is ignored without a report.
void HandleTable::Update(void* object, Handle handle) {
  if (Live(handle)) m_entries[handle.GetSlot()].m_object = object;
}
