#pragma once
// The common header of everything a space keeps in its pools: the kind of
// element, its own handle in the space's table and the space itself. Pools
// re-point handles by reading this header, so every pooled class derives
// from Generic first (single inheritance, Generic at offset 0).
#include "Base/reflection/Enum.h"
#include "Core/types/handle/Handle.h"

class GameSpace;

namespace Core {

// The number of component kinds (EComponent values 0 to 24).
constexpr int kComponentKinds = static_cast<int>(EComponent::countComponents);

class Generic {
 public:
  explicit Generic(EGenerics kind = EGenerics::Abstract) : m_genericType(kind) {}
  Generic(const Generic&) = default;
  Generic(Generic&&) = default;
  Generic& operator=(const Generic&) = default;
  Generic& operator=(Generic&&) = default;
  virtual ~Generic() = default;
  virtual void Initialize() {}

  EGenerics GetGenericType() const { return m_genericType; }
  Handle GetHandle() const { return m_handle; }
  GameSpace* GetSpace() const { return m_space; }
  void SetHandle(Handle handle) { m_handle = handle; }
  void SetSpace(GameSpace* space) { m_space = space; }

  EGenerics m_genericType;
  Handle m_handle;
  GameSpace* m_space = nullptr;
};

}  // namespace Core
