/*
 * Assembles bullets and death bursts as game objects, component by component, and keeps m_hits,
 * which lists the bullets recorded in each hit object. Both builders create an empty object, add
 * components with their starting values, call Initialize and then write the remaining settings.
 * Because creation can move things in memory, objects are carried between steps as a Handle or
 * ObjectRef and looked up again. RecordHit fills m_hits, UpdateBullets advances the bullets and
 * then prunes it, and DestroyBulletsOn and ClearBullets destroy bullets and drop their entries.
 */
#include "gamelogic/BulletSpawner.h"

#include <algorithm>

#include "Base/reflection/Enum.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "gamelogic/ComponentWalk.h"
#include "gamelogic/components/Bullet.h"
#include "graphics/EffectComponents.h"
#include "graphics/ParticleSystem.h"
#include "graphics/RenderComponents.h"
#include "physics/Colliders.h"
#include "physics/RigidBody.h"

namespace GameLogic {

namespace {

constexpr int kBullet = static_cast<int>(EComponent::Bullet);
// A shot's and a burst's light: range and intensity.
const float2 kShotLight(10.0f, 3.0f);
// A shot's trail, and the burst a death leaves.
constexpr int kTrailParticles = 70;
constexpr float kTrailSpread = 0.15f;
constexpr int kBurstParticles = 200;
// Both spreads are per-axis velocity variances around a mean of zero, so the burst scatters 20
// times as widely as the trail (3.0 / 0.15).
constexpr float kBurstSpread = 3.0f;
// A burst is a bullet that lives half a second and never hits anything.
constexpr float kBurstLifetime = 0.5f;
constexpr float kBurstRadius = 2.0f;

// Adds a new component of the kind to the object (found again by handle:
// creating components never moves objects, but the habit is cheap) and
// returns it, or null.
template <class T>
T* Add(GameSpace* space, Handle object, EComponent kind) {
  auto* component = space->CreateComponent(kind);
  Core::GameObject* owner = space->GetGameObject(object);
  if (!component || !owner) return nullptr;
  // The handle is taken before attaching and the result looked up afterwards, so the caller gets
  // the component's address as it is after AddComponent. That pointer is good only until the next
  // Add.
  const Handle handle = component->GetHandle();
  owner->AddComponent(component);
  return space->GetComponentByHandle<T>(handle, kind);
}

Core::Transform* AddTransform(GameSpace* space, Handle object, const float4& at) {
  auto* transform = Add<Core::Transform>(space, object, EComponent::Transform);
  if (transform) {
    transform->SetTranslation(at);
    transform->SetRotation(quaternion());
    transform->SetScale(float4(1.0f, 1.0f, 1.0f, 0.0f));
  }
  return transform;
}

// Every component of the object found again: each Add may have moved the
// ones before it.
template <class T>
T* Get(GameSpace* space, Handle object, EComponent kind) {
  // The object may be gone, so FindComponent has to accept null here.
  return Core::FindComponent<T>(space->GetGameObject(object), kind);
}

}  // namespace

// Takes colour first, while CreateBulletObject takes start and direction first. All three are
// float4, so a swapped argument still compiles.
bool BulletSpawner::SpawnBullet(const float4& colour, GameSpace* space, const float4& start,
                                const float4& direction, const Core::GameObject* shooter, float radius,
                                float lifetime) {
  return CreateBulletObject(start, direction, colour, space, radius, lifetime, shooter) != nullptr;
}

// Returns null without a space, or when the object cannot be created or no longer resolves around
// Initialize. A component that cannot be added is skipped and the bullet is built without it.
// Callers that keep the result should hold a reference, since a later creation may move the
// object.
Core::GameObject* BulletSpawner::CreateBulletObject(const float4& start, const float4& direction,
                                                    const float4& colour, GameSpace* space, float radius,
                                                    float lifetime, const Core::GameObject* shooter) {
  if (!space) return nullptr;
  // The shooter is named by reference before anything is created: the new
  // object may move it.
  const ObjectRef shooterRef = ObjectRef::To(shooter);
  Core::GameObject* created = space->CreateEmptyObject();
  if (!created) return nullptr;
  const Handle object = created->GetHandle();

  AddTransform(space, object, start);
  if (auto* light = Add<PointLight>(space, object, EComponent::PointLight)) {
    light->SetLightColor(colour);
    light->SetRangeAttenuation(kShotLight);
  }
  if (auto* body = Add<Physics::RigidBody>(space, object, EComponent::RigidBody))
    body->SetState(Physics::kDynamic);
  if (auto* bullet = Add<Bullet>(space, object, EComponent::Bullet)) {
    bullet->m_fRadius = radius;
    bullet->m_fMaxTime = lifetime;
    bullet->m_Shooter = shooterRef;
  }
  Add<Flicker>(space, object, EComponent::Flicker);
  Add<LightDeath>(space, object, EComponent::LightDeath);
  Add<ParticleSystem>(space, object, EComponent::ParticleSystem);
  if (auto* model = Add<Renderable>(space, object, EComponent::Renderable)) {
    model->SetModelName("Sphere");
    model->SetTextureName("Periwinkle");
    model->SetNormalTexture("Periwinkle");
  }
  if (auto* glow = Add<EmissiveComponent>(space, object, EComponent::EmissiveComponent))
    glow->SetEmittedColor(colour);
  // Half extents of 0.5 make a box 1 unit across on each axis, whatever radius was passed in; the
  // radius goes only to the Bullet.
  if (auto* box = Add<Physics::BoxCollider>(space, object, EComponent::BoxCollider))
    box->m_Box.m_HalfExtents = float4(0.5f, 0.5f, 0.5f, 0.0f);

  // The pointer from CreateEmptyObject is stale after the Adds, and Initialize runs component
  // code, so the object is looked up both before and after it.
  Core::GameObject* bullet = space->GetGameObject(object);
  if (!bullet) return nullptr;
  bullet->Initialize();
  bullet = space->GetGameObject(object);
  if (!bullet) return nullptr;
  bullet->SetName("");

  if (auto* particles = Get<ParticleSystem>(space, object, EComponent::ParticleSystem)) {
    particles->m_particleTint = colour;
    particles->m_particleCount = kTrailParticles;
    particles->m_particleVel = float3(0.0f, 0.0f, 0.0f);
    particles->m_particleVelVariance = float3(kTrailSpread, kTrailSpread, kTrailSpread);
    particles->m_stopSpawning = true;  // the trail starts when the bullet shows
  }
  if (auto* model = Get<Renderable>(space, object, EComponent::Renderable)) {
    model->SetEmissiveTexture("itstheremixtoemissives");
    // The model starts hidden and the trail stopped; nothing in this function switches either on.
    model->m_IsVisible = false;
  }
  if (auto* body = Get<Physics::RigidBody>(space, object, EComponent::RigidBody)) {
    // It passes through what it hits; the Bullet decides what happens.
    body->SetGhost(true);
    // The direction is not normalised here: one of length 2 flies at twice kBulletSpeed.
    body->SetVelocity(direction * kBulletSpeed);
  }
  return space->GetGameObject(object);
}

// Unlike a bullet, a burst gets no body, collider, model or shooter. The Bullet component is there
// for its lifetime. True means the particle settings were written.
bool BulletSpawner::SpawnDeathBurst(const float4& colour, GameSpace* space, const float4& position) {
  if (!space) return false;
  Core::GameObject* created = space->CreateEmptyObject();
  if (!created) return false;
  const Handle object = created->GetHandle();
  AddTransform(space, object, position);
  if (auto* bullet = Add<Bullet>(space, object, EComponent::Bullet)) {
    bullet->m_fRadius = kBurstRadius;
    bullet->m_fMaxTime = kBurstLifetime;
  }
  Add<ParticleSystem>(space, object, EComponent::ParticleSystem);
  if (auto* light = Add<PointLight>(space, object, EComponent::PointLight)) {
    light->SetLightColor(colour);
    light->SetRangeAttenuation(kShotLight);
  }
  Add<Flicker>(space, object, EComponent::Flicker);
  Add<LightDeath>(space, object, EComponent::LightDeath);
  Core::GameObject* burst = space->GetGameObject(object);
  if (!burst) return false;
  burst->Initialize();
  if ((burst = space->GetGameObject(object))) burst->SetName("");
  auto* particles = Get<ParticleSystem>(space, object, EComponent::ParticleSystem);
  if (!particles) return false;
  // m_stopSpawning is left untouched, whereas a bullet's trail is explicitly held back.
  particles->m_particleCount = kBurstParticles;
  particles->m_particleVel = float3(0.0f, 0.0f, 0.0f);
  particles->m_particleVelVariance = float3(kBurstSpread, kBurstSpread, kBurstSpread);
  particles->m_particleTint = colour;
  return true;
}

// Bursts go too, since they also carry a Bullet.
void BulletSpawner::ClearBullets() {
  ForEachComponent<Bullet>(kBullet, [](Bullet& bullet) { bullet.DestroyOwner(); });
  m_hits.clear();
}

void BulletSpawner::DestroyBulletsOn(const Core::GameObject* object) {
  if (!object) return;
  auto entry = m_hits.find(ObjectRef::To(object));
  if (entry == m_hits.end()) return;
  // The loop walks the list inside m_hits, so DestroyOwner must not add to or erase from that map.
  for (const ObjectRef& ref : entry->second) {
    Core::GameObject* bullet = ref.Resolve();
    if (auto* b = Core::FindComponent<Bullet>(bullet, EComponent::Bullet)) b->DestroyOwner();
  }
  m_hits.erase(entry);
}

// Repeated hits are not filtered: recording the same pair twice stores the bullet twice.
void BulletSpawner::RecordHit(const ObjectRef& target, const ObjectRef& bullet) {
  if (target.IsSet() && bullet.IsSet()) m_hits[target].push_back(bullet);
}

// Returns a copy, so the caller may destroy bullets while going through it. It can still hold
// references that stopped resolving since the last UpdateBullets.
std::vector<ObjectRef> BulletSpawner::BulletsIn(const ObjectRef& object) const {
  auto entry = m_hits.find(object);
  return entry == m_hits.end() ? std::vector<ObjectRef>() : entry->second;
}

void BulletSpawner::UpdateBullets(float dt) {
  ForEachComponent<Bullet>(kBullet, [this, dt](Bullet& bullet) {
    if (!bullet.Update(dt) || !bullet.m_Target.IsSet()) return;
    auto entry = m_hits.find(bullet.m_Target);
    if (entry == m_hits.end()) return;
    const ObjectRef self = ObjectRef::To(bullet.GetOwner());
    std::vector<ObjectRef>& bullets = entry->second;
    // Removes every copy of this bullet: with self A, the list A, B, A becomes B. A list emptied
    // here keeps its entry until ForgetGoneObjects runs after the walk.
    bullets.erase(std::remove(bullets.begin(), bullets.end(), self), bullets.end());
  });
  ForgetGoneObjects();
}

// Drops references that no longer resolve, then entries with no bullets left or whose target is
// gone. Bullets listed under a gone target are only forgotten, not destroyed.
void BulletSpawner::ForgetGoneObjects() {
  for (auto entry = m_hits.begin(); entry != m_hits.end();) {
    std::vector<ObjectRef>& bullets = entry->second;
    bullets.erase(std::remove_if(bullets.begin(), bullets.end(), [](const ObjectRef& ref) { return !ref.Resolve(); }),
                  bullets.end());
    // erase returns the following entry, so the iterator is advanced by hand only when the entry
    // stays.
    if (bullets.empty() || !entry->first.Resolve())
      entry = m_hits.erase(entry);
    else
      ++entry;
  }
}

}  // namespace GameLogic
