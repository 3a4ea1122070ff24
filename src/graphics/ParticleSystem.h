#pragma once
// A component that emits up to 200 camera-facing particles from its
// object's position. Each update ages, moves and respawns the particles and
// writes the live ones into the system's own record image; the particle
// pass uploads that image to its constant buffer and draws six indices per
// live particle from one shared index buffer, so a system needs no GPU
// resource of its own. A system that is not updated (paused, or the game
// paused) keeps its image, and so draws its particles where they stood.
//
// The one rule: m_particleCount is outside input (files, scripts and the
// editor set it) and is used as a count between 0 and 200 wherever it
// counts particles, records or indices.
#include <cstdint>
#include <string>
#include <vector>

#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"
#include "graphics/Renderer.h"

struct Particle {
  float3 position;
  float3 spin;
  float3 velocity;
  float life = 0.0f;
  float age = 0.0f;
  bool alive = false;
};

class ParticleSystem : public Core::GameComponent {
 public:
  static constexpr int kMaxParticles = 200;
  static constexpr int kRecordBytes = 48;
  // 200 records and 16 bytes that stay zero: constant buffer b4.
  static constexpr int kImageBytes = kMaxParticles * kRecordBytes + 16;
  static constexpr int kIndicesPerParticle = 6;
  static constexpr int kSharedIndices = kMaxParticles * kIndicesPerParticle;

  // The creator makes every system with 100 particles.
  ParticleSystem() : ParticleSystem(100) {}
  // Draws the default velocity from the game's random sequence (z, y, x).
  explicit ParticleSystem(int count);

  // Ages, moves and respawns the particles and writes the live ones into
  // the record image.
  void Update(float dt);
  void SpawnParticle(Particle& p);
  // m_particleCount as a count of particles: 0 to 200.
  int UsableCount() const;
  int GetLiveCount() const { return m_liveCount; }
  // Six indices per live particle.
  int GetIndexCount() const { return m_liveCount * kIndicesPerParticle; }
  Kivo::ResourceHandle GetTexture() const { return m_texture; }
  const std::vector<Particle>& GetParticles() const { return m_particles; }

  // The shared index buffer (0, 1, ... 1199), made on first use through
  // the graphics system's renderer.
  static Kivo::ResourceHandle GetIndexBuffer();
  // Forgets the shared index buffer (its renderer is going away).
  static void ForgetIndexBuffer();
  // The record image (kImageBytes), as the last update left it: per
  // record three float4s, (position, size x), (0, 0, rotation, size y) and
  // the colour, then a float4 of zeros. Every record starts as
  // ((0, 0, 0, 1), (0, 0, 0, 1), (1, 1, 1, 1)).
  const uint8_t* GetRecordImage() const { return reinterpret_cast<const uint8_t*>(m_records.data()); }

  // Reflected.
  int m_particleCount;
  bool m_systemIsVisible = true;
  bool m_systemIsPaused = false;
  bool m_systemIsLooping = true;
  float m_systemLifeTime = 0.0f;
  // Not reflected; game logic lets a system run out with it.
  bool m_stopSpawning = false;
  bool m_useCustomDeltaTime = false;
  float m_customDeltaTime = 1.0f / 60.0f;
  int m_particleBlendMode = Kivo::Alpha;
  float m_particleLifeTime = 2.0f;
  float m_particleLifeTimeVariance = 2.0f;
  float3 m_diffFromOwner;
  float3 m_particleSpin{0.0f, 0.0f, 1.0f};
  float3 m_particleSpinVariance;
  float3 m_particleScale{1.0f, 1.0f, 0.0f};
  float3 m_particleScaleVariance{0.5f, 0.5f, 0.5f};
  float3 m_particleEndScale;
  float3 m_particleVel;
  float3 m_particleVelVariance{1.5f, 1.5f, 1.5f};
  float4 m_particleTint{1.0f, 1.0f, 1.0f, 1.0f};
  float4 m_particleEndTint{1.0f, 1.0f, 1.0f, 1.0f};

  int m_liveCount = 0;
  Kivo::ResourceHandle m_texture;  // never set: the pass binds nothing
  std::string m_textureName;
  std::vector<Particle> m_particles;
  // The record image as float4s, in the order the particle shader reads them.
  std::vector<float4> m_records;
};

// lo when the two are within 0.001 of each other, else a number drawn
// between them from the game's random sequence.
float RandomInRange(float lo, float hi);
