#pragma once
// The collision world: this step's contact manifolds, the shape-pair tests,
// the sequential-impulse contact solver with warm start from last step's
// manifolds, and the touching-pair tracking that yields the enter, stay and
// exit callbacks.
//
// Bodies live in pools that move their elements (every destroy moves the
// last element into the hole; growth moves them all), so nothing here that
// outlives a step keys on a body's address: last step's store, the tracking
// and the event list name bodies by BodyId (space and handle) and resolve
// them when they are used. A body that no longer resolves gets no message.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Base/math/Math.h"
#include "Core/types/handle/Handle.h"
#include "Core/types/space/ObjectRef.h"
#include "physics/internal/ContactManifold.h"
#include "physics/internal/NarrowPhase.h"

class GameSpace;

namespace Core {
class GameComponent;
}

namespace Physics {

class RigidBody;

// A body's stable identity: its space's GUID (never reused) and its handle
// in that space.
using BodyId = Core::ComponentRef;

BodyId IdOf(const RigidBody* body);
// The body a BodyId names now, or null when its space (outside the running
// engine's list, when one runs) or its handle is gone.
RigidBody* Resolve(const BodyId& id);

// A row along a unit direction u at a point with lever arms rA, rB:
// (-u, -(rA x u), u, rB x u).
struct Jacobian {
  float4 linearA, angularA, linearB, angularB;
};

// Mass data of a body pair, fetched once per manifold and pass.
struct MassMatrix {
  float inverseMassA = 0.0f;
  matrix4 inverseInertiaA;
  float inverseMassB = 0.0f;
  matrix4 inverseInertiaB;

  // 1/k with k = J M^-1 J^T; 0 when |k| < 0.0001.
  float EffectiveMass(const Jacobian& j) const;
  // The row times the matching inverse mass or inertia.
  Jacobian ApplyInverse(const Jacobian& j) const;
};

// The four velocities of a pair, worked on locally and written back once.
struct PairVelocities {
  float4 linearA, angularA, linearB, angularB;

  float Dot(const Jacobian& j) const {
    return j.angularA.Dot(angularA) + j.linearA.Dot(linearA) + j.linearB.Dot(linearB) +
           j.angularB.Dot(angularB);
  }
  void Apply(const MassMatrix& mass, const Jacobian& j, float lambda);
};

using ContactCallback = void (*)(RigidBody* first, RigidBody* second);

class CollisionWorld {
 public:
  CollisionWorld();

  // Drops this step's manifolds.
  void ClearContacts();
  // Runs the pair's test; on contact appends the manifold (materials
  // combined, first collider's first) and returns true.
  bool Collide(Core::GameComponent* first, Core::GameComponent* second);
  bool Collide(const ColliderRecord& first, const ColliderRecord& second);

  // Tangents and warm start of every manifold.
  void PreStep();
  // iterations normal passes, then iterations friction passes.
  void Solve(float dt, int iterations);
  // Stores this step's manifolds (with points) for the next warm start.
  void KeepContacts();
  // Updates the tracking and calls enter, then stay and exit callbacks.
  void RaiseEvents();

  void SetCallbacks(ContactCallback enter, ContactCallback stay, ContactCallback exit);
  // Forgets every touching pair and every stored manifold.
  void ClearTracking();
  // Forgets every touching pair and stored manifold naming the body; no event.
  void RemoveBody(const RigidBody* body);
  void RemoveBody(const BodyId& id);

  std::vector<ContactManifold>& GetContacts() { return m_contacts; }
  const std::vector<ContactManifold>& GetContacts() const { return m_contacts; }
  // Tracked partners of a body (for inspection): empty when none.
  std::vector<BodyId> TrackedPartners(const BodyId& id) const;
  size_t StoredManifoldCount() const { return m_lastContacts.size(); }

  // Applies one warm-start point of an old manifold to the new one.
  static void WarmStartPoint(const ContactManifold& old, ContactManifold& manifold, int i,
                             const MassMatrix& mass, PairVelocities& v, const float4& centreA,
                             const float4& centreB);

 private:
  struct PairKey {
    uint64_t a, b;
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
  };
  struct PairKeyHash {
    size_t operator()(const PairKey& k) const {
      return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b);
    }
  };
  struct Partner {
    BodyId other;
    int age;
  };
  struct Tracked {
    BodyId id;
    std::vector<Partner> partners;
  };
  struct Event {
    int kind;  // 0 enter, 1 stay, 2 exit
    BodyId first;
    BodyId second;
  };

  void Track(const BodyId& a, const BodyId& b, std::vector<Event>& events);
  void AgeTracking(std::vector<Event>& events);
  void RebuildIndex();

  std::vector<ContactManifold> m_contacts;
  std::unordered_map<PairKey, ContactManifold, PairKeyHash> m_lastContacts;
  // Insertion-ordered, so stay and exit events come in a reproducible order.
  std::vector<Tracked> m_tracking;
  std::unordered_map<uint64_t, size_t> m_trackingIndex;
  int m_maxAge = 1;
  ContactCallback m_enter;
  ContactCallback m_stay;
  ContactCallback m_exit;
};

}  // namespace Physics
