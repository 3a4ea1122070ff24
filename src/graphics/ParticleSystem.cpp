/*
 * Simulates up to 200 particles on the CPU and packs the live ones into consecutive records.
 * Update walks the usable slots: a dead slot is refilled by SpawnParticle, a live one is aged and
 * then either retired or moved and written to the next record. The live count is rebuilt on each
 * unpaused update and tells how many records are current. Systems share one random sequence, so
 * the number and order of draws here affect later results.
 */
#include "graphics/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Base/math/Random.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "graphics/KivoGraphics.h"

namespace {

// The float4s of a record and of the image (kImageBytes: 200 records and
// a float4 of zeros at the end).
constexpr size_t kRecordWords = ParticleSystem::kRecordBytes / sizeof(float4);
constexpr size_t kImageWords = ParticleSystem::kImageBytes / sizeof(float4);
static_assert(kRecordWords * sizeof(float4) == ParticleSystem::kRecordBytes, "a particle record is three float4s");
static_assert(kImageWords == ParticleSystem::kMaxParticles * kRecordWords + 1, "the record image is 9616 bytes");

std::vector<float4> MakeImage() {
  std::vector<float4> image(kImageWords, float4(0.0f, 0.0f, 0.0f, 0.0f));
  for (size_t r = 0; r < static_cast<size_t>(ParticleSystem::kMaxParticles); ++r) {
    image[r * kRecordWords] = float4(0.0f, 0.0f, 0.0f, 1.0f);      // position, size x
    image[r * kRecordWords + 1] = float4(0.0f, 0.0f, 0.0f, 1.0f);  // 0, 0, rotation, size y
    image[r * kRecordWords + 2] = float4(1.0f, 1.0f, 1.0f, 1.0f);  // colour
  }
  return image;
}

Kivo::ResourceHandle g_indexBuffer;

// The draws are separate statements because C++ leaves the order of function arguments open;
// written inside the call, x, y and z could be drawn in another order.
float3 RandomInRange3(const float3& lo, const float3& hi) {
  const float x = RandomInRange(lo.x, hi.x);
  const float y = RandomInRange(lo.y, hi.y);
  const float z = RandomInRange(lo.z, hi.z);
  return float3(x, y, z);
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// A range of at most 0.001 returns before Random is called, so it uses up no draw. Otherwise a
// draw of half kRandomMax between 2 and 6 gives 2 + 2 = 4. A reversed range works too, as the
// divisor turns negative.
float RandomInRange(float lo, float hi) {
  if (std::fabs(lo - hi) <= 0.001f) return lo;
  return static_cast<float>(Random()) / (static_cast<float>(kRandomMax) / (hi - lo)) + lo;
}

ParticleSystem::ParticleSystem(int count)
    : m_particleCount(count), m_particles(kMaxParticles), m_records(MakeImage()) {
  // Drawn z first, then y, then x.
  const float velocityScale = static_cast<float>(kRandomMax) / 6.0f;
  m_particleVel.z = static_cast<float>(Random()) / velocityScale - 3.0f;
  m_particleVel.y = static_cast<float>(Random()) / velocityScale - 3.0f;
  m_particleVel.x = static_cast<float>(Random()) / velocityScale - 3.0f;
}

int ParticleSystem::UsableCount() const { return std::clamp(m_particleCount, 0, kMaxParticles); }

void ParticleSystem::SpawnParticle(Particle& p) {
  p.age = 0.0f;
  p.spin = RandomInRange3(m_particleSpin - m_particleSpinVariance, m_particleSpin + m_particleSpinVariance);
  p.life = RandomInRange(m_particleLifeTime - m_particleLifeTimeVariance,
                         m_particleLifeTime + m_particleLifeTimeVariance);
  p.velocity = RandomInRange3(m_particleVel - m_particleVelVariance, m_particleVel + m_particleVelVariance);
  // A size is drawn too, and not used: the drawn size runs from the scale
  // to the end scale. The draw keeps the sequence of every later particle.
  RandomInRange3(m_particleScale - m_particleScaleVariance, m_particleScale + m_particleScaleVariance);
  // Looked up after the draws, so a spawn that fails advances the random sequence just as one that
  // succeeds.
  Core::GameComponent* transform = m_space ? m_space->GetComponents(EComponent::Transform, m_owner) : nullptr;
  auto* t = dynamic_cast<Core::Transform*>(transform);
  if (!t) {
    // Nowhere to start from: the particle stays dead.
    p.alive = false;
    return;
  }
  const float4& at = *t->GetTranslation();
  p.position = float3(at.x, at.y, at.z) + m_diffFromOwner;
  p.alive = true;
}

void ParticleSystem::Update(float dt) {
  // Leaves before m_liveCount is reset, so the old records stay drawable.
  if (m_systemIsPaused) return;
  const float step = m_useCustomDeltaTime ? m_customDeltaTime : dt;
  if (!m_systemIsLooping) m_systemLifeTime -= step;
  m_liveCount = 0;
  const int count = UsableCount();
  for (int i = 0; i < count; ++i) {
    Particle& p = m_particles[static_cast<size_t>(i)];
    if (!p.alive) {
      // A newborn is first aged and written on the next update. With m_stopSpawning set, dead
      // slots stay empty and the system drains.
      if (!m_stopSpawning) SpawnParticle(p);
      continue;
    }
    p.age += step;
    // Tested before the division below: unless the step is negative, a life of 0 ends here and
    // never becomes a divisor.
    if (p.age >= p.life) {
      p.alive = false;
      continue;
    }
    p.position += p.velocity * step;
    const float t = p.age / p.life;
    // Indexed by the live count, not by i: with slot 0 dead, slot 1 fills record 0, so the records
    // have no gaps.
    float4* r = &m_records[static_cast<size_t>(m_liveCount) * kRecordWords];
    r[0] = float4(p.position, Lerp(m_particleScale.x, m_particleEndScale.x, t));
    // The turn adds to what the record already holds.
    r[1] = float4(0.0f, 0.0f, r[1].z + p.spin.z * step, Lerp(m_particleScale.y, m_particleEndScale.y, t));
    r[2] = float4(Lerp(m_particleTint.x, m_particleEndTint.x, t), Lerp(m_particleTint.y, m_particleEndTint.y, t),
                  Lerp(m_particleTint.z, m_particleEndTint.z, t), Lerp(m_particleTint.w, m_particleEndTint.w, t));
    ++m_liveCount;
  }
}

Kivo::ResourceHandle ParticleSystem::GetIndexBuffer() {
  // Tried again on each call until a renderer exists; before that the caller gets an invalid
  // handle.
  if (!g_indexBuffer.IsValid() && g_pKivoGraphics && g_pKivoGraphics->GetRenderer()) {
    uint32_t indices[kSharedIndices];
    for (uint32_t i = 0; i < static_cast<uint32_t>(kSharedIndices); ++i) indices[i] = i;
    g_pKivoGraphics->GetRenderer()->CreateIndexBuffer(g_indexBuffer, Kivo::Default, sizeof indices, indices);
  }
  return g_indexBuffer;
}

// Drops the handle without releasing the buffer; the next GetIndexBuffer then makes a new one.
void ParticleSystem::ForgetIndexBuffer() { g_indexBuffer = Kivo::ResourceHandle(); }
