#pragma once
// The components that connect objects to the renderer. A Renderable names
// the model and the three textures its object is drawn with; a Paintable
// gives its object's Renderable a private 128 x 128 texture in memory; a
// PointLight makes its object a light of the light pass; an
// EmissiveComponent makes its object's glow take its player's colour. None
// of them draws by itself: the frame reads them every frame.
//
// The one rule: siblings (the Transform, the Renderable, the player's
// controller) are kept by handle and resolved in the owner's space at every
// use. The pools move components whenever they grow or lose an element.
#include <string>
#include <vector>

#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/handle/Handle.h"

namespace Core {
class Transform;
}

class Renderable : public Core::GameComponent {
 public:
  // Takes the owner's Transform handle and enters itself in
  // g_renderableHandles.
  void Initialize() override;
  void PushToLua(lua_State* L) override;
  // Leaves g_renderableHandles.
  void OnRemove() override;

  // Each ignores being handed the member itself.
  void SetModelName(const std::string& name);
  void SetTextureName(const std::string& name);
  void SetNormalTexture(const std::string& name);
  void SetEmissiveTexture(const std::string& name);
  const std::string& GetTextureName() const { return m_TextureName; }
  // The owner's Transform, or null when the handle no longer resolves.
  Core::Transform* ResolveTransform() const;

  Handle m_transform;
  // Reflected: the names of an entry of the mesh table and of three
  // entries of the texture table.
  std::string m_ModelName;
  std::string m_TextureName;
  std::string m_NormalTexture = "Periwinkle";
  std::string m_EmissiveTexture = "NoGlow";
  bool m_IsVisible = true;
};

// The handle of every initialised Renderable (nothing in the game reads it).
extern std::vector<Handle> g_renderableHandles;

class Paintable : public Core::GameComponent {
 public:
  static constexpr int kSize = 128;

  // With a sibling Renderable: 128 x 128 float pixels, the upper half
  // (0, 0, 1, 1) and the lower half (0, 0, 0, 0), entered in the texture
  // table as "PAINT_TEXTURE_" + the Renderable's handle. The Renderable
  // shows it only when its texture name names it. Without a renderer (the
  // headless tools) the pixels are kept and no texture is made.
  void Initialize() override;
  void PushToLua(lua_State* L) override;

  Handle m_renderable;
  std::string m_textureName = "PAINT_TEXTURE";
  int2 m_size;
  // Owned by value: pools move and type records copy components.
  std::vector<float> m_pixels;
};

class PointLight : public Core::GameComponent {
 public:
  void Initialize() override;
  void PushToLua(lua_State* L) override;

  // Each setter passes over a value that is not a number or infinite: the
  // light keeps what it had.
  void SetLightColor(const float4& colour);
  void SetRangeAttenuation(const float2& range);
  void SetFlickerOffset(float offset);
  void SetDeathOffset(const float2& offset);
  // True when the light's colour, range and offsets are all numbers; the
  // light pass draws no other (a light that is not a number would spread
  // through the whole light target).
  bool IsDrawable() const;
  float GetFlickerOffset() const { return m_flickerOffset; }
  const float2& GetDeathOffset() const { return m_deathOffset; }
  Core::Transform* ResolveTransform() const;

  // Reflected: the colour, and (radius, intensity).
  float4 m_LightColor;
  float2 m_RangeAttenuation;
  Handle m_transform;
  // Written by the light pass from a sibling Flicker and LightDeath and
  // added to the range when the light is drawn.
  float m_flickerOffset = 0.0f;
  float2 m_deathOffset;
};

class EmissiveComponent : public Core::GameComponent {
 public:
  // Finds the owner's player controller and takes its colour.
  void Initialize() override;
  // A colour that is not a number is passed over.
  void SetEmittedColor(const float4& colour);
  // Takes the controller's colour again while it still resolves (called
  // before each draw of the owner, so the glow follows the player).
  void UpdateFromPlayer();

  float4 m_emittedColor;
  Handle m_player;
};
