#pragma once
// A component creator knows how to build one component class in a space's
// pool (or alone on the heap) and how to move it inside a pool. Each system
// keeps one ComponentCreatorType<T> per class it owns, as a function-local
// static, and registers it with the factory.
#include <cstring>
#include <new>
#include <utility>

#include "Base/reflection/Reflection.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/pool/ObjectPool.h"
#include "Core/types/space/Space.h"

namespace Core {

class ComponentCreator {
 public:
  ComponentCreator(int type, int size, ObjectPool::Relocate relocate)
      : m_type(type), m_size(size), m_relocate(relocate) {}

  // Builds a component in the space's pool of this kind, entered in the
  // space's handle table and not attached to any object; null on failure.
  virtual GameComponent* CreateInSpace(GameSpace* space) = 0;
  // Builds a component on the heap, outside any space (delete it).
  virtual GameComponent* Create() = 0;
  // Releases the component's handle, destroys it and frees its element.
  virtual void Destroy(GameSpace* space, GameComponent* component) = 0;

  int m_type;                     // the EComponent value built
  int m_size;                     // the pool element size
  ObjectPool::Relocate m_relocate;  // how the pool moves an element

 protected:
  ~ComponentCreator() = default;  // creators are never deleted
};

template <class T>
class ComponentCreatorType : public ComponentCreator {
 public:
  explicit ComponentCreatorType(int type)
      : ComponentCreator(type, static_cast<int>(sizeof(T)), &Relocate) {}
  ComponentCreatorType(int type, int size) : ComponentCreator(type, size, &Relocate) {}

  GameComponent* CreateInSpace(GameSpace* space) override {
    if (!space) return nullptr;
    ObjectPool* pool = space->PoolForCreator(m_type, this);
    if (!pool) return nullptr;
    void* place = pool->Allocate();
    if (!place) return nullptr;
    std::memset(place, 0, static_cast<size_t>(pool->ElementSize()));
    T* component = new (place) T();
    Handle handle = space->GetHandles().Add(component);
    if (!handle.IsValid()) {
      component->~T();
      pool->Free(place);  // the last element: nothing moves
      if (pool->Moved()) space->RepointPool(*pool);
      return nullptr;
    }
    component->m_handle = handle;
    component->m_space = space;
    component->m_type = m_type;
    component->m_typeInfo = GET_TYPE(T);
    if (pool->Moved()) space->RepointPool(*pool);
    return component;
  }

  GameComponent* Create() override {
    T* component = new T();
    component->m_type = m_type;
    component->m_typeInfo = GET_TYPE(T);
    return component;
  }

  void Destroy(GameSpace* space, GameComponent* component) override {
    if (space && component) space->ReleaseComponent(component);
  }

 private:
  static void Relocate(void* dst, void* src) {
    T* from = static_cast<T*>(src);
    new (dst) T(std::move(*from));
    from->~T();
  }
};

}  // namespace Core
