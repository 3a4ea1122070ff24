/*
 * Runs the physics step and ties the system to the engine. Update turns uneven frame time into
 * fixed steps. A step collects the colliders into lists per space, finds contacts among them,
 * moves velocities forward, lets contacts and then joints correct them, and only then moves
 * positions. Contact events go out at the end as engine broadcasts. A constructed system publishes
 * itself, its joint list and its ray caster through process-wide pointers, and joints are added
 * and removed through the published system.
 */
#include "physics/PhysicsSystem.h"

#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "physics/Colliders.h"
#include "physics/Joints.h"
#include "physics/internal/CollisionWorld.h"
#include "physics/internal/NarrowPhase.h"
#include "physics/internal/PhysicsTypes.h"
#include "physics/RigidBody.h"
#include "platform/GameLinks.h"

// Registered with every program that holds the physics system.
VT_TYPE_MODULE(Physics, Physics::kPhysicsTypesOrder, &Physics::RegisterPhysicsTypes);

namespace Physics {

float g_fAccumulator = 0.0f;
PhysicsSystem* g_pPhysicsSystem = nullptr;
JointList* g_pJointList = nullptr;
RayCaster* g_pRayCaster = nullptr;

namespace {

template <class T>
Core::ComponentCreator* Creator(EComponent kind) {
  // One creator for each T, made on the first call with that call's kind. Being static, it
  // outlives the registration that is given its address.
  static Core::ComponentCreatorType<T> creator(static_cast<int>(kind));
  return &creator;
}

template <class T>
void Register(EComponent kind) {
  if (g_pFactory) g_pFactory->RegisterComponentType(Creator<T>(kind), GET_TYPE(T));
}

void Broadcast(Core::Message* message) {
  if (g_pEngine) g_pEngine->Broadcast(message);
}

// The GUID of the space a body touches in.
int SpaceOf(const RigidBody* body) { return body->GetSpace() ? body->GetSpace()->GUID() : -1; }

bool SameObject(const ColliderRecord& a, const ColliderRecord& b) {
  return a.space == b.space && a.owner == b.owner;
}

}  // namespace

void OnCollisionEnter(RigidBody* first, RigidBody* second) {
  // The message lives on the stack, so receivers must not keep its address. The first body's space
  // stands for both.
  Core::CollisionEnterMessage message(SpaceOf(first), first->m_owner, second->m_owner);
  Broadcast(&message);
}

void OnCollisionStay(RigidBody* first, RigidBody* second) {
  Core::CollisionMessage message(SpaceOf(first), first->m_owner, second->m_owner);
  Broadcast(&message);
}

void OnCollisionExit(RigidBody* first, RigidBody* second) {
  Core::CollisionExitMessage message(SpaceOf(first), first->m_owner, second->m_owner);
  Broadcast(&message);
}

// One space's colliders for the step. A collider without a body, or with a static one, counts as
// static.
struct PhysicsSystem::SpaceColliders {
  GameSpace* space = nullptr;
  std::vector<ColliderRecord> dynamic;
  std::vector<ColliderRecord> statics;
};

PhysicsSystem::PhysicsSystem()
    : m_CollisionWorld(std::make_unique<CollisionWorld>()),
      m_JointList(std::make_unique<JointList>()) {
  g_pPhysicsSystem = this;
  g_pJointList = m_JointList.get();
  g_pRayCaster = &m_RayCaster;
}

PhysicsSystem::~PhysicsSystem() {
  // Clears a pointer only while it still names this system's object; a system built later may have
  // replaced it.
  if (g_pPhysicsSystem == this) g_pPhysicsSystem = nullptr;
  if (g_pJointList == m_JointList.get()) g_pJointList = nullptr;
  if (g_pRayCaster == &m_RayCaster) g_pRayCaster = nullptr;
}

void PhysicsSystem::Initialize() {
  Register<RigidBody>(EComponent::RigidBody);
  Register<BoxCollider>(EComponent::BoxCollider);
  Register<SphereCollider>(EComponent::SphereCollider);
  Register<CapsuleCollider>(EComponent::CapsuleCollider);
  Register<GravityEffect>(EComponent::GravityEffect);
  Register<ConstantEffect>(EComponent::ConstantEffect);
  Register<DragEffect>(EComponent::DragEffect);
}

void PhysicsSystem::PostInit() {
  m_CollisionWorld->SetCallbacks(&OnCollisionEnter, &OnCollisionStay, &OnCollisionExit);
}

void PhysicsSystem::Update(float dt) {
  if (Platform::IsEditorOn()) {
    // Forces gathered while the editor is on must not all act at once when physics resumes.
    DropForces();
    return;
  }
  g_fAccumulator += dt;
  // The negated tests also catch NaN, which becomes 0 here. The cap below limits how many steps
  // one slow frame can ask for. With a step of 0.02, an accumulated 0.05 runs two steps and leaves
  // 0.01 for the next frame.
  if (!(g_fAccumulator > 0.0f)) g_fAccumulator = 0.0f;
  if (!(g_fAccumulator < g_fMaxAccumulated)) g_fAccumulator = g_fMaxAccumulated;
  while (g_fAccumulator >= g_fFixedStep) {
    Step(g_fFixedStep);
    g_fAccumulator -= g_fFixedStep;
  }
}

void PhysicsSystem::Step(float dt) {
  BuildColliderLists();
  m_CollisionWorld->ClearContacts();
  BroadPhase();
  // While paused, contacts are still found for the current positions, but nothing moves and no
  // events are raised. The loop in Update goes on using up time, so none piles up for later.
  if (m_bPaused && !m_bSingleStep) return;
  IntegrateVelocities(dt);
  m_CollisionWorld->PreStep();
  m_JointList->PreStep(dt);
  m_CollisionWorld->Solve(dt, m_nIterations);
  m_JointList->Solve(m_nIterations);
  IntegratePositions(dt);
  ClearAccelerations();
  m_CollisionWorld->KeepContacts();
  m_CollisionWorld->RaiseEvents();
  // Cleared at the end of a full step, so one request moves the world once even if Update runs
  // several steps while paused.
  m_bSingleStep = false;
}

void PhysicsSystem::ResetContactTracking() { m_CollisionWorld->ClearTracking(); }

void PhysicsSystem::RemoveBody(RigidBody* body) { m_CollisionWorld->RemoveBody(body); }

bool PhysicsSystem::HasContacts() const { return !m_CollisionWorld->GetContacts().empty(); }

int PhysicsSystem::AddJoint(IJoint* joint) {
  if (!joint) return -1;
  if (!g_pPhysicsSystem) {
    // Ownership passes in this case too, so the caller must not use the joint after getting -1.
    delete joint;
    return -1;
  }
  return g_pPhysicsSystem->m_JointList->Add(joint);
}

void PhysicsSystem::RemoveJoint(IJoint* joint) {
  if (g_pPhysicsSystem && joint) g_pPhysicsSystem->m_JointList->Remove(joint);
}

void PhysicsSystem::BuildColliderLists() {
  m_usedLists = 0;
  if (!g_pEngine) return;
  for (GameSpace* space : g_pEngine->GetGameSpaces()) {
    if (!space) continue;
    // Lists are reused from step to step to keep their memory; only the first m_usedLists hold
    // this step's data.
    if (m_usedLists == m_colliderLists.size()) m_colliderLists.emplace_back();
    SpaceColliders& lists = m_colliderLists[m_usedLists++];
    lists.space = space;
    lists.dynamic.clear();
    lists.statics.clear();
    for (int kind = kBoxKind; kind <= kCapsuleKind; ++kind) {
      ObjectPool* pool = space->GetComponentPool(kind);
      if (!pool || !pool->HasBlock()) continue;
      const int count = pool->Count();
      for (int i = 0; i < count; ++i) {
        Core::GameComponent* collider = ColliderAt(*pool, kind, i);
        if (!collider->GetOwner()) continue;
        ColliderRecord record;
        if (!MakeColliderRecord(collider, record)) continue;
        if (record.body && !record.body->IsStatic())
          lists.dynamic.push_back(record);
        else
          lists.statics.push_back(record);
      }
    }
  }
}

// Pairs dynamic colliders with each other once and with the statics. Two statics are never paired,
// nor are colliders of different spaces. Four dynamic and ten static colliders make 6 + 40 = 46
// pairs before the filters.
void PhysicsSystem::BroadPhase() {
  for (size_t l = 0; l < m_usedLists; ++l) {
    const SpaceColliders& lists = m_colliderLists[l];
    if (!lists.space) continue;
    const std::vector<ColliderRecord>& dyn = lists.dynamic;
    const std::vector<ColliderRecord>& sta = lists.statics;
    for (size_t i = 0; i < dyn.size(); ++i) {
      for (size_t j = i + 1; j < dyn.size(); ++j) {
        if (!MayTouch(dyn[i], dyn[j]) || SameObject(dyn[i], dyn[j])) continue;
        m_CollisionWorld->Collide(dyn[i], dyn[j]);
      }
    }
    for (size_t i = 0; i < dyn.size(); ++i) {
      for (size_t j = 0; j < sta.size(); ++j) {
        if (!MayTouch(dyn[i], sta[j]) || SameObject(dyn[i], sta[j])) continue;
        m_CollisionWorld->Collide(dyn[i], sta[j]);
      }
    }
  }
}

// The reference given to fn is good only during the call, since pools can move their bodies.
template <class Fn>
void PhysicsSystem::ForEachBody(Fn fn) {
  if (!g_pEngine) return;
  for (GameSpace* space : g_pEngine->GetGameSpaces()) {
    if (!space) continue;
    ObjectPool* pool = space->GetComponentPool(EComponent::RigidBody);
    if (!pool || !pool->HasBlock()) continue;
    for (int i = 0; i < pool->Count(); ++i) fn(*static_cast<RigidBody*>(pool->Get(i)));
  }
}

void PhysicsSystem::IntegrateVelocities(float dt) {
  ForEachBody([dt](RigidBody& body) { body.IntegrateVelocity(dt); });
}

void PhysicsSystem::IntegratePositions(float dt) {
  ForEachBody([dt](RigidBody& body) { body.IntegratePosition(dt); });
}

void PhysicsSystem::ClearAccelerations() {
  ForEachBody([](RigidBody& body) { body.ClearAccelerations(); });
}

void PhysicsSystem::DropForces() {
  ForEachBody([](RigidBody& body) { body.ClearForces(); });
}

}  // namespace Physics
