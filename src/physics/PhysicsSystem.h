#pragma once
// The physics system: registers the seven physics component kinds, advances
// the simulation in fixed steps of 1/60 s from the frame time, finds the
// touching collider pairs of every game space, solves contacts and joints,
// moves the bodies and broadcasts the collision messages (enter 16, stay 17,
// exit 18) once for each order of a touching pair.
//
// The contact and joint solvers and the per-step collider lists are held by
// pointer, so the users of this header do not compile against them.
#include <memory>
#include <string>
#include <vector>

#include "Core/engine/System.h"
#include "physics/Ray.h"

namespace Physics {

class CollisionWorld;
class IJoint;
class JointList;
class RigidBody;

// Length of every step.
constexpr float g_fFixedStep = 1.0f / 60.0f;
// The accumulator is clamped to this: at most two steps per frame.
constexpr float g_fMaxAccumulated = 1.0f / 30.0f;
// Frame time not yet simulated.
extern float g_fAccumulator;

class PhysicsSystem : public Core::ISystem {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  // Registers kinds 0-6 with the factory.
  void Initialize() override;
  // Installs the collision callbacks.
  void PostInit() override;
  void Update(float dt) override;
  std::string GetName() override { return "Physics"; }

  // One step of dt.
  void Step(float dt);
  // While paused, steps still find this step's contacts but nothing moves
  // and no message is sent.
  void SetPaused(bool paused) { m_bPaused = paused; }
  bool IsPaused() const { return m_bPaused; }
  // Forgets every touching pair (they get a new enter if they still touch).
  void ResetContactTracking();
  // Forgets every touching pair naming the body (no exit message).
  void RemoveBody(RigidBody* body);

  // Hands a joint to the physics system, which owns it from then on: its
  // index in the joint list, or -1 (a null joint, or no physics system, in
  // which case the joint is deleted at once).
  static int AddJoint(IJoint* joint);
  // Deletes a joint handed over by AddJoint (a player controller's joint
  // goes with the controller).
  static void RemoveJoint(IJoint* joint);

  // Whether this step found a touching pair.
  bool HasContacts() const;
  CollisionWorld& GetCollisionWorld() { return *m_CollisionWorld; }
  RayCaster& GetRayCaster() { return m_RayCaster; }
  JointList& GetJointList() { return *m_JointList; }

  // Per-step helpers, each over the engine's spaces in list order.
  void BuildColliderLists();
  void BroadPhase();
  void IntegrateVelocities(float dt);
  void IntegratePositions(float dt);
  void ClearAccelerations();

  bool m_bPaused = false;
  bool m_bSingleStep = false;  // nothing sets it
  int m_nIterations = 7;

 private:
  // One space's collider records of this step.
  struct SpaceColliders;
  template <class Fn>
  void ForEachBody(Fn fn);
  // Empties every body's force and torque (time spent in the editor is
  // dropped, and so are the forces applied meanwhile).
  void DropForces();

  std::unique_ptr<CollisionWorld> m_CollisionWorld;
  RayCaster m_RayCaster;
  std::unique_ptr<JointList> m_JointList;
  std::vector<SpaceColliders> m_colliderLists;
  size_t m_usedLists = 0;
};

extern PhysicsSystem* g_pPhysicsSystem;
extern JointList* g_pJointList;
extern RayCaster* g_pRayCaster;

// The collision callbacks: broadcast message 16, 17 or 18 naming the two
// bodies' owner objects.
void OnCollisionEnter(RigidBody* first, RigidBody* second);
void OnCollisionStay(RigidBody* first, RigidBody* second);
void OnCollisionExit(RigidBody* first, RigidBody* second);

}  // namespace Physics
