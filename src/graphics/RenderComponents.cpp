/*
 * Links components to their siblings through handles fetched in Initialize and resolved anew at
 * each use. A Renderable also enters a global list that OnRemove takes it out of, a Paintable
 * builds its pixels and texture at once, and the light and glow setters turn away values that are
 * not finite. Initialize has to run after the siblings exist, since a missing one leaves an
 * invalid handle that is not looked up again here.
 */
#include "graphics/RenderComponents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Base/reflection/Enum.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "graphics/KivoGraphics.h"
#include "graphics/UpperLinks.h"

std::vector<Handle> g_renderableHandles;

namespace {

// The handle of the owner's component of that kind; invalid when the owner
// has none.
Handle SiblingHandle(const Core::GameComponent& component, EComponent kind) {
  GameSpace* space = component.m_space;
  Core::GameComponent* sibling = space ? space->GetComponents(kind, component.m_owner) : nullptr;
  return sibling ? sibling->m_handle : Handle();
}

Core::Transform* ResolveTransformIn(GameSpace* space, Handle handle) {
  return space ? space->GetComponentByHandle<Core::Transform>(handle, EComponent::Transform) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- Renderable

void Renderable::Initialize() {
  m_transform = SiblingHandle(*this, EComponent::Transform);
  g_renderableHandles.push_back(m_handle);
}

void Renderable::OnRemove() {
  // Removes every entry equal to the handle; one that was never entered is no error.
  g_renderableHandles.erase(std::remove(g_renderableHandles.begin(), g_renderableHandles.end(), m_handle),
                            g_renderableHandles.end());
}

void Renderable::SetModelName(const std::string& name) {
  if (&name != &m_ModelName) m_ModelName = name;
}

void Renderable::SetTextureName(const std::string& name) {
  if (&name != &m_TextureName) m_TextureName = name;
}

void Renderable::SetNormalTexture(const std::string& name) {
  if (&name != &m_NormalTexture) m_NormalTexture = name;
}

void Renderable::SetEmissiveTexture(const std::string& name) {
  if (&name != &m_EmissiveTexture) m_EmissiveTexture = name;
}

Core::Transform* Renderable::ResolveTransform() const { return ResolveTransformIn(m_space, m_transform); }

// ---------------------------------------------------------------- Paintable

void Paintable::Initialize() {
  m_renderable = SiblingHandle(*this, EComponent::Renderable);
  // The texture is named after the Renderable's handle, so without one the size, pixels and name
  // stay as they were.
  if (!m_renderable.IsValid()) return;
  m_size = int2(kSize, kSize);
  m_pixels.assign(static_cast<size_t>(kSize) * kSize * 4, 0.0f);
  // The upper half starts painted blue; the lower half has no colour.
  for (size_t pixel = 0; pixel < static_cast<size_t>(kSize) * kSize / 2; ++pixel) {
    // Index 2 is blue and 3 is alpha. The loop covers 8192 of the 16384 pixels, which is the first
    // 64 rows.
    m_pixels[pixel * 4 + 2] = 1.0f;
    m_pixels[pixel * 4 + 3] = 1.0f;
  }
  // Printed as a signed number: a handle value with its top bit set gives a name with a minus
  // sign, and a lookup must spell it the same way.
  m_textureName = "PAINT_TEXTURE_" + std::to_string(static_cast<int32_t>(m_renderable.GetValue()));
  if (g_pKivoGraphics)
    g_pKivoGraphics->CreateTextureFromMemory(m_textureName.c_str(), m_pixels.data(), m_size,
                                             Kivo::R32G32B32A32_FLOAT);
}

// ---------------------------------------------------------------- PointLight

void PointLight::Initialize() { m_transform = SiblingHandle(*this, EComponent::Transform); }

void PointLight::SetLightColor(const float4& colour) {
  // One bad component rejects the whole colour, so old and new channels never mix.
  if (IsFinite(colour)) m_LightColor = colour;
}

void PointLight::SetRangeAttenuation(const float2& range) {
  if (IsFinite(range)) m_RangeAttenuation = range;
}

void PointLight::SetFlickerOffset(float offset) {
  if (std::isfinite(offset)) m_flickerOffset = offset;
}

void PointLight::SetDeathOffset(const float2& offset) {
  if (IsFinite(offset)) m_deathOffset = offset;
}

bool PointLight::IsDrawable() const {
  // Checked again although the setters filter, because the fields are public and can be written
  // directly.
  return IsFinite(m_LightColor) && IsFinite(m_RangeAttenuation) && std::isfinite(m_flickerOffset) &&
         IsFinite(m_deathOffset);
}

Core::Transform* PointLight::ResolveTransform() const { return ResolveTransformIn(m_space, m_transform); }

// ---------------------------------------------------------------- EmissiveComponent

void EmissiveComponent::Initialize() {
  m_player = SiblingHandle(*this, EComponent::PlayerController);
  // Reads m_player, so it has to follow the lookup.
  UpdateFromPlayer();
}

void EmissiveComponent::SetEmittedColor(const float4& colour) {
  if (IsFinite(colour)) m_emittedColor = colour;
}

void EmissiveComponent::UpdateFromPlayer() {
  float4 colour;
  // The tests run left to right, so PlayerColor is called only when it is set and the handle is
  // valid. If any test fails, the last colour stays.
  if (m_space && m_player.IsValid() && Kivo::Upper().PlayerColor &&
      Kivo::Upper().PlayerColor(*m_space, m_player, &colour))
    SetEmittedColor(colour);
}
