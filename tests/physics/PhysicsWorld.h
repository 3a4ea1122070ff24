/*
 * Builds a running engine with a physics system, a message recorder and one game space, so that
 * tests can work with plain descriptions and handles. A BodyDesc, often made by Floor and placed
 * by At, goes to World::Add, which creates the object and returns its handle. Steps then advances
 * the physics directly, and the accessors look the handle up again on each call. The accumulator
 * and the editor switch outlive a World, so its constructor sets both.
 */
#pragma once
// A small engine with the physics system and one game space, for the tests
// and benchmarks: objects are built from a pose and a shape, collision
// messages are recorded in order.
#include <string>
#include <vector>

#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "physics/Colliders.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidBody.h"
#include "platform/GameLinks.h"

namespace physics_test {

// Holds copies of the id and handles, so it stays usable after the message is gone. Equality
// respects the order of a and b: a swapped pair is not equal.
struct Received {
  int id;
  Handle a;
  Handle b;
  bool operator==(const Received& o) const { return id == o.id && a == o.a && b == o.b; }
};

class MessageLog : public Core::ISystem {
 public:
  void Update(float) override {}
  std::string GetName() override { return "MessageLog"; }
  // The id has to select the cast, since static_cast does not check the message's real type.
  void ReceiveMessage(Core::Message* m) override {
    switch (m->m_id) {
      case Core::kCollisionEnter: {
        auto* c = static_cast<Core::CollisionEnterMessage*>(m);
        messages.push_back({m->m_id, c->m_ObjectA, c->m_ObjectB});
        break;
      }
      case Core::kCollision: {
        auto* c = static_cast<Core::CollisionMessage*>(m);
        messages.push_back({m->m_id, c->m_ObjectA, c->m_ObjectB});
        break;
      }
      case Core::kCollisionExit: {
        auto* c = static_cast<Core::CollisionExitMessage*>(m);
        messages.push_back({m->m_id, c->m_ObjectA, c->m_ObjectB});
        break;
      }
      default:
        break;
    }
  }
  // Nothing here empties the list, so it grows over the whole life of the World unless a test
  // clears it.
  std::vector<Received> messages;
};

enum Shape { kBox, kSphere, kCapsule, kNoShape };

// The defaults give a dynamic cube of side 1 with gravity, placed by a transform.
struct BodyDesc {
  float4 position;
  quaternion rotation;
  Shape shape = kBox;
  float4 halfExtents{0.5f, 0.5f, 0.5f, 0.0f};
  float radius = 0.5f;
  bool body = true;
  bool dynamic = true;
  bool ghost = false;
  bool gravity = true;
  bool transform = true;
};

class World {
 public:
  // Types are registered before any component is created, both systems are added before PostInit,
  // and the space is made last.
  World() {
    RegisterAllTypes();
    // Time left over by an earlier World in the same process would otherwise carry into this one.
    Physics::g_fAccumulator = 0.0f;
    Platform::SetEditorOn(false);
    engine = new Engine();
    Core::RegisterTransformCreator(*engine);
    physics = new Physics::PhysicsSystem();
    engine->AddSystem(physics);
    log = new MessageLog();
    engine->AddSystem(log);
    engine->PostInit();
    space = engine->AddGameSpace("physics");
  }
  ~World() {
    engine->Shutdown();
    delete engine;
  }
  // A copy would shut down and delete the same engine twice.
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A new initialised object; returns its handle.
  Handle Add(const BodyDesc& s) { return AddIn(space, s); }

  // Components are created and filled in first; Initialize comes last, so it sees the complete
  // object.
  Handle AddIn(GameSpace* where, const BodyDesc& s) {
    Core::GameObject* object = where->CreateEmptyObject();
    Handle handle = object->GetHandle();
    if (s.transform) {
      auto* t = static_cast<Core::Transform*>(where->CreateComponent(EComponent::Transform));
      where->GetGameObject(handle)->AddComponent(t);
      t->SetTranslation(s.position);
      t->SetRotation(s.rotation);
    }
    if (s.body) {
      auto* b = static_cast<Physics::RigidBody*>(where->CreateComponent(EComponent::RigidBody));
      // The state and the flag are both set from the same value so that they agree.
      b->m_State = s.dynamic ? Physics::kDynamic : Physics::kStatic;
      b->m_bStateDynamic = s.dynamic;
      b->m_bGhost = s.ghost;
      where->GetGameObject(handle)->AddComponent(b);
    }
    if (s.shape == kBox) {
      auto* c = static_cast<Physics::BoxCollider*>(where->CreateComponent(EComponent::BoxCollider));
      c->m_Box.m_HalfExtents = s.halfExtents;
      where->GetGameObject(handle)->AddComponent(c);
    } else if (s.shape == kSphere) {
      auto* c = static_cast<Physics::SphereCollider*>(where->CreateComponent(EComponent::SphereCollider));
      c->m_Sphere.m_fRadius = s.radius;
      where->GetGameObject(handle)->AddComponent(c);
    } else if (s.shape == kCapsule) {
      auto* c = static_cast<Physics::CapsuleCollider*>(where->CreateComponent(EComponent::CapsuleCollider));
      c->m_Capsule.m_fRadius = s.radius;
      where->GetGameObject(handle)->AddComponent(c);
    }
    // A description without a body gets no gravity effect, even if gravity is set.
    if (s.gravity && s.body)
      where->GetGameObject(handle)->AddComponent(where->CreateComponent(EComponent::GravityEffect));
    where->GetGameObject(handle)->Initialize();
    return handle;
  }

  // Looks only in the World's own space, so a handle from AddIn with another space does not belong
  // here.
  Core::GameObject* Object(Handle h) const { return space->GetGameObject(h); }
  Physics::RigidBody* Body(Handle h) const {
    Core::GameObject* o = Object(h);
    return o ? static_cast<Physics::RigidBody*>(o->GetComponent(EComponent::RigidBody)) : nullptr;
  }
  Core::Transform* Xf(Handle h) const {
    Core::GameObject* o = Object(h);
    return o ? static_cast<Core::Transform*>(o->GetComponent(EComponent::Transform)) : nullptr;
  }
  // Needs a live object with a transform, because the lookup is dereferenced without a null check.
  float4 Pos(Handle h) const { return *Xf(h)->GetTranslation(); }
  // Flushes dead objects at once, so the removal does not wait for a later update.
  void Destroy(Handle h) {
    Object(h)->Destroy();
    space->DestroyDeadObjects();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) physics->Step(Physics::g_fFixedStep);
  }

  Engine* engine = nullptr;
  Physics::PhysicsSystem* physics = nullptr;
  MessageLog* log = nullptr;
  GameSpace* space = nullptr;
};

// Its top is 0.5 above its position, so a default cube rests on it with its centre 1 higher.
inline BodyDesc Floor() {
  BodyDesc s;
  s.halfExtents = float4(10.0f, 0.5f, 10.0f, 0.0f);
  s.dynamic = false;
  s.gravity = false;
  return s;
}

// Has neither collider nor gravity effect, but still a dynamic body.
inline BodyDesc NoShapeGravity() {
  BodyDesc s;
  s.shape = kNoShape;
  s.gravity = false;
  return s;
}

inline BodyDesc At(BodyDesc s, float x, float y, float z) {
  s.position = float4(x, y, z, 0.0f);
  return s;
}

}  // namespace physics_test
