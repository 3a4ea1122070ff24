/*
 * Turns collider pairs into contacts, solves them with impulses on the bodies' velocities, and
 * reports which bodies touch. Collide fills m_contacts; PreStep must come before Solve, because it
 * builds the tangents that friction uses and replays impulses from m_lastContacts. KeepContacts
 * saves the solved contacts for the next PreStep, so it belongs after Solve and before
 * ClearContacts. RaiseEvents works from the same contacts but keeps its own record of touching
 * pairs, held by body id so that it can outlive the bodies.
 */
#include "physics/internal/CollisionWorld.h"

#include <algorithm>
#include <cmath>

#include "Core/types/transform/Transform.h"
#include "physics/Ray.h"
#include "physics/RigidBody.h"

namespace Physics {

namespace {

constexpr float kTolerance = 0.0001f;
constexpr float kAllowedPenetration = 0.01f;
constexpr float kPositionCorrection = 0.1f;
constexpr float kWarmStartDistanceSquared = 0.0001f;

// Stands in for a callback that is not set, so RaiseEvents can call without a null test.
void Ignore(RigidBody*, RigidBody*) {}

float4 Xyz(const float4& v) { return float4(v.x, v.y, v.z, 0.0f); }

Jacobian Row(const float4& u, const float4& rA, const float4& rB) {
  // The signs make the product with the pair's velocities the speed of B relative to A along u at
  // the contact point. A positive impulse therefore pushes B along u and A against it.
  return Jacobian{-u, -(rA.Cross(u)), u, rB.Cross(u)};
}

// The pair's centres, mass data and velocities; false when either owner has
// no Transform (the manifold then gets no response).
bool Gather(const ContactManifold& m, MassMatrix& mass, PairVelocities& v, float4& centreA,
            float4& centreB) {
  RigidBody* a = m.m_pBodyA;
  RigidBody* b = m.m_pBodyB;
  Core::Transform* ta = a->GetTransform();
  Core::Transform* tb = b->GetTransform();
  if (!ta || !tb) return false;
  centreA = Xyz(*ta->GetTranslation());
  centreB = Xyz(*tb->GetTranslation());
  mass.inverseMassA = a->GetInverseMass();
  mass.inverseInertiaA = a->GetWorldInverseInertia();
  mass.inverseMassB = b->GetInverseMass();
  mass.inverseInertiaB = b->GetWorldInverseInertia();
  v.linearA = a->GetVelocity();
  v.angularA = a->GetAngularVelocity();
  v.linearB = b->GetVelocity();
  v.angularB = b->GetAngularVelocity();
  return true;
}

void WriteBack(const ContactManifold& m, const PairVelocities& v) {
  m.m_pBodyA->SetVelocity(v.linearA);
  m.m_pBodyA->SetAngularVelocity(v.angularA);
  m.m_pBodyB->SetVelocity(v.linearB);
  m.m_pBodyB->SetAngularVelocity(v.angularB);
}

bool Participates(const ContactManifold& m) {
  // Ghost bodies get no impulses, but RaiseEvents does not use this test, so their contacts still
  // raise events.
  return m.m_pBodyA && m.m_pBodyB && !m.m_pBodyA->IsGhost() && !m.m_pBodyB->IsGhost();
}

}  // namespace

BodyId IdOf(const RigidBody* body) { return Core::ComponentRef::To(body); }

RigidBody* Resolve(const BodyId& id) {
  return static_cast<RigidBody*>(
      id.Resolve(static_cast<int>(EComponent::RigidBody), Core::Spaces::kEngineIfRunning));
}

// ---------------------------------------------------------------- mass data

float MassMatrix::EffectiveMass(const Jacobian& j) const {
  float k = j.angularA.Dot(inverseInertiaA * j.angularA) + j.linearA.Dot(j.linearA) * inverseMassA +
            j.linearB.Dot(j.linearB) * inverseMassB + j.angularB.Dot(inverseInertiaB * j.angularB);
  // This is the impulse needed to change the speed along the row by one unit. Inverse masses of 1
  // and 1 without rotation give k = 2 and the result 0.5. When neither body can move, k is 0, and
  // returning 0 means no impulse instead of a division by zero.
  return std::fabs(k) < kTolerance ? 0.0f : 1.0f / k;
}

Jacobian MassMatrix::ApplyInverse(const Jacobian& j) const {
  return Jacobian{j.linearA * inverseMassA, inverseInertiaA * j.angularA, j.linearB * inverseMassB,
                  inverseInertiaB * j.angularB};
}

void PairVelocities::Apply(const MassMatrix& mass, const Jacobian& j, float lambda) {
  Jacobian d = mass.ApplyInverse(j);
  linearA += d.linearA * lambda;
  angularA += d.angularA * lambda;
  linearB += d.linearB * lambda;
  angularB += d.angularB * lambda;
}

// ---------------------------------------------------------------- manifold

void ContactManifold::ComputeTangents() {
  const float4& n = m_Normal;
  // A unit normal has at least one component of size 1/sqrt(3), about 0.57735, or more. Choosing
  // by x keeps the unnormalised tangent well away from zero length: if x is smaller, y and z hold
  // over two thirds of the squared length. The normal (0, 1, 0) gives the tangents (0, 0, -1) and
  // (-1, 0, 0).
  if (std::fabs(n.x) >= 0.57735f)
    m_Tangent1 = float4(n.y, -n.x, 0.0f, 0.0f);
  else
    m_Tangent1 = float4(0.0f, n.z, -n.y, 0.0f);
  m_Tangent1.Normalize();
  m_Tangent2 = n.Cross(m_Tangent1);
}

void ContactManifold::SolveNormal(float dt) {
  MassMatrix mass;
  PairVelocities v;
  float4 cA, cB;
  if (!Gather(*this, mass, v, cA, cB)) return;
  // Overlap is removed by asking for extra separating speed, a tenth of the excess per step. dt
  // must not be zero.
  const float beta = (1.0f / dt) * kPositionCorrection;
  for (int i = 0; i < m_nPoints; ++i) {
    const float4 rA = m_ContactPoints[i] - cA;
    const float4 rB = m_ContactPoints[i] - cB;
    const Jacobian j = Row(m_Normal, rA, rB);
    // The restitution term follows the current velocities on every pass.
    float4 relative = (v.linearB + v.angularB.Cross(rB)) - (v.linearA + v.angularA.Cross(rA));
    float restitution = m_fRestitution * relative.Dot(m_Normal);
    float effective = mass.EffectiveMass(j);
    float jv = v.Dot(j);
    float excess = m_Penetrations[i] - kAllowedPenetration;
    // With dt 0.02, beta is 5; a depth of 0.03 exceeds the allowance by 0.02, so the bias gets
    // -0.1, a wanted separating speed of 0.1. Shallower overlap than the allowance adds nothing.
    float bias = restitution - beta * (excess > 0.0f ? excess : 0.0f);
    float old = m_NormalImpulses[i];
    float updated = old - (jv + bias) * effective;
    // The running total is clamped, not the single change, so a later pass may take back an
    // earlier push but the contact never pulls. With old 2 and updated -1 the total becomes 0 and
    // the change applied is -2.
    float clamped = updated > 0.0f ? updated : 0.0f;
    m_NormalImpulses[i] = clamped;
    // Applied to the local velocities at once, so the manifold's next point already sees the
    // change. The bodies get the result after the last point.
    v.Apply(mass, j, clamped - old);
  }
  WriteBack(*this, v);
}

void ContactManifold::SolveFriction() {
  MassMatrix mass;
  PairVelocities v;
  float4 cA, cB;
  if (!Gather(*this, mass, v, cA, cB)) return;
  for (int i = 0; i < m_nPoints; ++i) {
    // Friction is bounded by the normal impulse gathered so far, so SolveNormal must have run. A
    // coefficient of 0.5 and a normal impulse of 4 allow totals from -2 to 2 along each tangent;
    // the two tangents are clamped separately.
    const float limit = m_fDynamicFriction * m_NormalImpulses[i];
    const float4 rA = m_ContactPoints[i] - cA;
    const float4 rB = m_ContactPoints[i] - cB;
    const float4* tangents[2] = {&m_Tangent1, &m_Tangent2};
    float* accumulated[2] = {&m_TangentImpulses1[i], &m_TangentImpulses2[i]};
    for (int t = 0; t < 2; ++t) {
      const Jacobian j = Row(*tangents[t], rA, rB);
      float effective = mass.EffectiveMass(j);
      float old = *accumulated[t];
      float updated = old - v.Dot(j) * effective;
      float clamped = std::min(std::max(updated, -limit), limit);
      *accumulated[t] = clamped;
      v.Apply(mass, j, clamped - old);
    }
  }
  WriteBack(*this, v);
}

// ---------------------------------------------------------------- world

CollisionWorld::CollisionWorld() : m_enter(&Ignore), m_stay(&Ignore), m_exit(&Ignore) {}

void CollisionWorld::ClearContacts() { m_contacts.clear(); }

bool CollisionWorld::Collide(Core::GameComponent* first, Core::GameComponent* second) {
  ColliderRecord a, b;
  if (!MakeColliderRecord(first, a) || !MakeColliderRecord(second, b)) return false;
  return Collide(a, b);
}

bool CollisionWorld::Collide(const ColliderRecord& first, const ColliderRecord& second) {
  ContactManifold manifold;
  if (!CollideRecords(first, second, manifold)) return false;
  // The manifold is stored by value, and a pair that does not touch adds nothing.
  m_contacts.push_back(manifold);
  return true;
}

void CollisionWorld::WarmStartPoint(const ContactManifold& old, ContactManifold& m, int i,
                                    const MassMatrix& mass, PairVelocities& v,
                                    const float4& centreA, const float4& centreB) {
  const float4 rA = m.m_ContactPoints[i] - centreA;
  const float4 rB = m.m_ContactPoints[i] - centreB;
  // The old totals are both stored and applied in full. The solver later applies only differences
  // from the stored totals, so storing without applying would leave totals and velocities out of
  // step.
  m.m_NormalImpulses[i] = old.m_NormalImpulses[i];
  v.Apply(mass, Row(m.m_Normal, rA, rB), m.m_NormalImpulses[i]);
  m.m_TangentImpulses1[i] = old.m_TangentImpulses1[i];
  v.Apply(mass, Row(m.m_Tangent1, rA, rB), m.m_TangentImpulses1[i]);
  m.m_TangentImpulses2[i] = old.m_TangentImpulses2[i];
  v.Apply(mass, Row(m.m_Tangent2, rA, rB), m.m_TangentImpulses2[i]);
}

void CollisionWorld::PreStep() {
  for (ContactManifold& m : m_contacts) {
    if (!Participates(m)) continue;
    m.ComputeTangents();
    // Last step's manifold is found by body ids. Only its points and impulses are read, never its
    // body pointers, which may be out of date by now.
    auto found = m_lastContacts.find(PairKey{IdOf(m.m_pBodyA).Key(), IdOf(m.m_pBodyB).Key()});
    if (found == m_lastContacts.end()) continue;
    const ContactManifold& old = found->second;
    Core::Transform* ta = m.m_pBodyA->GetTransform();
    if (!ta) continue;
    MassMatrix mass;
    PairVelocities v;
    float4 cA, cB;
    if (!Gather(m, mass, v, cA, cB)) continue;
    matrix4 R;
    ta->GetRotationMatrix(R);
    bool applied = false;
    for (int i = 0; i < m.m_nPoints && i < old.m_nPoints; ++i) {
      float4 now, before;
      WorldToLocalPoint(now, R, cA, m.m_ContactPoints[i]);
      WorldToLocalPoint(before, R, cA, old.m_ContactPoints[i]);
      // Points are matched by index and must lie within 0.01 of each other, the root of the
      // squared limit. A point that moved farther starts with no impulse from the last step.
      if ((now - before).LengthSquared() >= kWarmStartDistanceSquared) continue;
      WarmStartPoint(old, m, i, mass, v, cA, cB);
      applied = true;
    }
    if (applied) WriteBack(m, v);
  }
}

void CollisionWorld::Solve(float dt, int iterations) {
  if (iterations <= 0) return;
  // All normal passes run before any friction pass, so the friction limits rest on the final
  // normal impulses. Within a pass, each manifold starts from velocities the earlier ones have
  // written back.
  for (int pass = 0; pass < iterations; ++pass)
    for (ContactManifold& m : m_contacts)
      if (Participates(m)) m.SolveNormal(dt);
  for (int pass = 0; pass < iterations; ++pass)
    for (ContactManifold& m : m_contacts)
      if (Participates(m)) m.SolveFriction();
}

void CollisionWorld::KeepContacts() {
  m_lastContacts.clear();
  for (const ContactManifold& m : m_contacts) {
    if (m.m_nPoints < 1 || !m.m_pBodyA || !m.m_pBodyB) continue;
    // A later manifold of the same pair replaces an earlier one. The ids come from the body
    // pointers, so this must run before any of these bodies is destroyed, which event receivers
    // may do.
    m_lastContacts[PairKey{IdOf(m.m_pBodyA).Key(), IdOf(m.m_pBodyB).Key()}] = m;
  }
}

void CollisionWorld::Track(const BodyId& a, const BodyId& b, std::vector<Event>& events) {
  auto found = m_trackingIndex.find(a.Key());
  if (found == m_trackingIndex.end()) {
    events.push_back(Event{0, a, b});
    // The index is taken before the push, when the size is still the position the new entry will
    // get.
    m_trackingIndex[a.Key()] = m_tracking.size();
    m_tracking.push_back(Tracked{a, {Partner{b, 0}}});
    return;
  }
  Tracked& tracked = m_tracking[found->second];
  for (Partner& p : tracked.partners) {
    if (p.other == b) {
      // A pair seen again only has its age reset, so several manifolds of one pair in a step raise
      // a single enter event.
      p.age = 0;
      return;
    }
  }
  events.push_back(Event{0, a, b});
  tracked.partners.push_back(Partner{b, 0});
}

void CollisionWorld::AgeTracking(std::vector<Event>& events) {
  for (Tracked& tracked : m_tracking) {
    auto& partners = tracked.partners;
    size_t keep = 0;
    for (size_t i = 0; i < partners.size(); ++i) {
      Partner p = partners[i];
      ++p.age;
      // A pair touched in this step arrives with age 0 and leaves with 1. If m_maxAge were 2, a
      // pair last touched in step 5 would raise stay in steps 5 and 6 and exit in step 7. A short
      // gap in contact thus need not end the touch.
      if (p.age > m_maxAge) {
        events.push_back(Event{2, tracked.id, p.other});
        continue;
      }
      events.push_back(Event{1, tracked.id, p.other});
      // Surviving partners move forward in place; keep never passes i, so no unread entry is
      // overwritten.
      partners[keep++] = p;
    }
    partners.resize(keep);
  }
  RebuildIndex();
}

void CollisionWorld::RebuildIndex() {
  m_tracking.erase(std::remove_if(m_tracking.begin(), m_tracking.end(),
                                  [](const Tracked& t) { return t.partners.empty(); }),
                   m_tracking.end());
  // Erasing entries shifts the ones behind them, so every stored position is worked out again.
  m_trackingIndex.clear();
  for (size_t i = 0; i < m_tracking.size(); ++i) m_trackingIndex[m_tracking[i].id.Key()] = i;
}

void CollisionWorld::RaiseEvents() {
  std::vector<Event> events;
  for (const ContactManifold& m : m_contacts) {
    if (!m.m_pBodyA || !m.m_pBodyB) continue;
    BodyId a = IdOf(m.m_pBodyA);
    BodyId b = IdOf(m.m_pBodyB);
    Track(a, b, events);
    // Each pair is tracked in both directions, so a receiver is called twice, once with each body
    // first.
    Track(b, a, events);
  }
  // Tracking is finished before the first callback, so a receiver may call RemoveBody or
  // ClearTracking without disturbing this loop over the local list.
  AgeTracking(events);
  // Receivers may create and destroy objects; every event resolves its
  // bodies anew, and one naming a body that is gone is dropped.
  for (const Event& e : events) {
    RigidBody* first = Resolve(e.first);
    RigidBody* second = Resolve(e.second);
    if (!first || !second) continue;
    ContactCallback callback = e.kind == 0 ? m_enter : (e.kind == 1 ? m_stay : m_exit);
    callback(first, second);
  }
}

void CollisionWorld::SetCallbacks(ContactCallback enter, ContactCallback stay,
                                  ContactCallback exit) {
  m_enter = enter ? enter : &Ignore;
  m_stay = stay ? stay : &Ignore;
  m_exit = exit ? exit : &Ignore;
}

void CollisionWorld::ClearTracking() {
  // No exit events are raised. Pairs still touching will enter again, and their next PreStep finds
  // no impulses to replay.
  m_tracking.clear();
  m_trackingIndex.clear();
  m_lastContacts.clear();
}

void CollisionWorld::RemoveBody(const RigidBody* body) {
  if (body) RemoveBody(IdOf(body));
}

void CollisionWorld::RemoveBody(const BodyId& id) {
  for (Tracked& tracked : m_tracking) {
    if (tracked.id == id) {
      // Only emptied here; RebuildIndex drops the entry afterwards, so the list does not change
      // under the loop. The body's partners get no exit event, and m_contacts is left as it is.
      tracked.partners.clear();
      continue;
    }
    auto& p = tracked.partners;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const Partner& x) { return x.other == id; }),
            p.end());
  }
  RebuildIndex();
  const uint64_t key = id.Key();
  for (auto it = m_lastContacts.begin(); it != m_lastContacts.end();) {
    // The body may be on either side of a pair, so the whole map is searched.
    if (it->first.a == key || it->first.b == key)
      it = m_lastContacts.erase(it);
    else
      ++it;
  }
}

std::vector<BodyId> CollisionWorld::TrackedPartners(const BodyId& id) const {
  std::vector<BodyId> out;
  auto found = m_trackingIndex.find(id.Key());
  if (found == m_trackingIndex.end()) return out;
  // Returns copies of the ids, including partners not touched in this step but still within the
  // age limit. An untracked body gives an empty list.
  for (const Partner& p : m_tracking[found->second].partners) out.push_back(p.other);
  return out;
}

}  // namespace Physics
