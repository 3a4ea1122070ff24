#pragma once
// A handle names an object or component inside one space: the low 16 bits
// are the slot in that space's handle table, the high 16 bits the slot's
// generation when the handle was issued. Releasing a slot bumps its
// generation, so every older handle stops resolving.
#include <cstdint>

class Handle {
 public:
  static constexpr uint32_t kInvalidValue = 0xFFFFFFFFu;

  // The invalid handle.
  Handle() : m_value(kInvalidValue) {}
  Handle(unsigned int slot, unsigned int generation)
      : m_value((slot & 0xFFFFu) | ((generation & 0xFFFFu) << 16)) {}
  // From the whole 32-bit value (how scripts and messages pass handles).
  static Handle FromValue(uint32_t value) {
    Handle h;
    h.m_value = value;
    return h;
  }

  unsigned int GetSlot() const { return m_value & 0xFFFFu; }
  unsigned int GetGeneration() const { return m_value >> 16; }
  uint32_t GetValue() const { return m_value; }
  bool IsValid() const { return m_value != kInvalidValue; }

  bool operator==(const Handle& other) const { return m_value == other.m_value; }
  bool operator!=(const Handle& other) const { return m_value != other.m_value; }
  bool operator<(const Handle& other) const { return m_value < other.m_value; }

 private:
  uint32_t m_value;
};

// The one invalid handle, for comparisons.
extern const Handle INVALID_HANDLE;
