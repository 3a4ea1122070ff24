// The frame: one deferred frame per tick, drawn into six G-buffer targets,
// a light target, a particle target and a debug-line target, combined by a
// full-screen composite on the back buffer with the menu page laid over it.
// Four quarter views (camera i in quarter i) while playing; one full view
// with the sky, through camera 0, while the editor is on.
//
// Each pass relies on the state the one before it left; the states each
// pass sets are listed with it. A steady frame allocates nothing: every
// name the passes use was resolved to a handle after loading.
//
//   Update
//   cameras
//   views: single, split, geometry
//   renderables and collider outlines
//   lights
//   particles
//   composite, overlay, debug lines, editor layer
//   effects and name resolution
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Base/util/debug/ReportAssert.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "graphics/Camera.h"
#include "graphics/EffectComponents.h"
#include "graphics/KivoGraphics.h"
#include "graphics/ParticleSystem.h"
#include "graphics/RenderComponents.h"
#include "physics/Colliders.h"
#include "physics/RigidBody.h"
#include "platform/GameLinks.h"

namespace {

using Kivo::ResourceHandle;

const float4 kTransparent(0.0f, 0.0f, 0.0f, 0.0f);
const float4 kColliderColour(1.0f, 1.0f, 0.0f, 1.0f);
constexpr float kSkyScale = 10000.0f;

// Every component of the class in the space's pool of the kind, in pool
// order. The passes create and destroy nothing, so the pool stays put.
template <class T, class Fn>
void ForEach(GameSpace& space, EComponent kind, Fn&& fn) {
  ObjectPool* pool = space.GetComponentPool(kind);
  if (!pool || !pool->HasBlock()) return;
  for (int i = 0; i < pool->Count(); ++i)
    if (T* component = dynamic_cast<T*>(static_cast<Core::GameComponent*>(pool->Get(i)))) fn(*component);
}

// The effects run while the game does: not while it is paused, nor while
// the editor is on (the level then keeps the state it was authored with,
// which is what a save writes).
bool EffectsRun() { return g_bGraphicsEffects && !Platform::IsGamePaused() && !Platform::IsEditorOn(); }

template <class T>
T* Sibling(const Core::GameComponent& component, EComponent kind) {
  GameSpace* space = component.m_space;
  return space ? dynamic_cast<T*>(space->GetComponents(kind, component.m_owner)) : nullptr;
}

// Whether the component's object moves: it has a body that is dynamic or a
// ghost (the level's fixed surfaces have static solid bodies).
bool Moves(const Core::GameComponent& component) {
  auto* body = Sibling<Physics::RigidBody>(component, EComponent::RigidBody);
  return body && (!body->IsStatic() || body->IsGhost());
}

std::vector<GameSpace*>* Spaces() { return g_pEngine ? &g_pEngine->GetGameSpaces() : nullptr; }

const ResourceHandle kNoTargets[6];
// A covering menu page that has not changed is presented again this often
// (frames).
constexpr int kRepresentFrames = 30;
const ResourceHandle kNoTextures[8];

}  // namespace

// ------------------------------------------------------------ Update

void KivoGraphics::Update(float dt) {
  if (!m_renderer) {
    // Nothing is drawn; the effects the game's rules wait for still run.
    if (EffectsRun()) AnimateEffects(dt);
    return;
  }
  Kivo::Renderer& r = *m_renderer;
  m_counts = FrameCounts();
  m_counting = true;

  // A menu page over the whole window, opaque everywhere, hides every view:
  // the presented pixels are the page's alone, whatever the views hold, and
  // they stay on screen until the page changes. (Now and then they are
  // presented again all the same, in case the window lost them.)
  if (m_bOverlayCoversWindow && m_overlayTexture.IsValid() && g_bGraphicsEffects && !Platform::IsEditorOn()) {
    if (!Platform::IsGamePaused()) AnimateEffects(dt);
    m_debugLines.Clear();
    m_counting = false;
    if (m_bOverlayChanged || m_overlayTexture != m_overlayPresented || ++m_framesSincePresent >= kRepresentFrames) {
      r.SetPrimitiveTopology(Kivo::TriangleList);
      r.SetRasterState(Kivo::CullNone);
      DrawUIOverlay();
      r.Present();
      m_overlayPresented = m_overlayTexture;
      m_bOverlayChanged = false;
      m_framesSincePresent = 0;
    }
    return;
  }
  m_overlayPresented = ResourceHandle();
  Time(kPartClears, true);
  r.ClearBackBuffer();  // 1
  Time(kPartClears, false);
  Time(kPartCameras, true);
  UpdateCameras();  // 2
  Time(kPartCameras, false);
  Time(kPartClears, true);
  r.ClearDepthBuffer(m_viewManager.m_depthBuffers[0]);  // 3
  // The second depth buffer is never bound.
  if (!m_bSavings) r.ClearDepthBuffer(m_viewManager.m_depthBuffers[1]);
  Time(kPartClears, false);
  r.SetDepthTest(true);  // 4
  r.SetDepthWrite(true);
  r.SetDepthBuffer(m_viewManager.m_depthBuffers[0]);
  r.SetBlendMode(Kivo::None);
  r.SetWireframe(false);
  r.SetRasterState(Kivo::CullBack);
  r.SetPrimitiveTopology(Kivo::TriangleList);
  r.SetRenderTarget(r.GetBackBuffer());
  Time(kPartEffects, true);
  if (EffectsRun()) AnimateEffects(dt);  // 5
  Time(kPartEffects, false);
  Time(kPartDebugLines, true);
  DrawDebugLines();  // 6
  m_debugLines.Clear();
  Time(kPartDebugLines, false);
  if (m_bDrawEditorLayer) DrawEditorLayer();  // 7
  if (Platform::IsEditorOn())                  // 8
    RenderSingleView();
  else
    RenderSplitView();
  Time(kPartPresent, true);
  r.Present();  // 9
  Time(kPartPresent, false);
}

// ------------------------------------------------------------ cameras

void KivoGraphics::SetupViewports() {
  m_viewManager.SetupViewports(int2(static_cast<int>(m_windowSize.x), static_cast<int>(m_windowSize.y)));
}

void KivoGraphics::UpdateCameras() {
  m_viewManager.UpdateCameras(*m_renderer, &m_debugLines, m_fov, !g_bGraphicsEffects && Platform::IsEditorOn());
}

void KivoGraphics::UpdateActiveCamera(int i) {
  m_viewManager.UpdateActiveCamera(i, &m_debugLines, !g_bGraphicsEffects && Platform::IsEditorOn());
}

void KivoGraphics::SetCameraConstants(int i) {
  m_viewManager.SetCameraConstants(i, *m_renderer, m_cameraBuffer, m_screenBuffer, &m_material.eyePosition);
  const Camera* camera = m_viewManager.GetCamera(i);
  if (!camera) return;
  // The view and projection are laid out for row vectors: a point's clip
  // coordinates are (p, 1) x view x projection, so the clip planes are
  // sums of that product's columns. Only the sides: nothing is clipped at
  // the near and far planes (depth clipping is off).
  matrix4 view;
  camera->ComputeViewMatrix(view);
  const matrix4 m = view * camera->GetProjection();
  const float4 x = matrix4::GetColumn(m, 0), y = matrix4::GetColumn(m, 1), w = matrix4::GetColumn(m, 3);
  m_viewSides[0] = w + x;
  m_viewSides[1] = w - x;
  m_viewSides[2] = w + y;
  m_viewSides[3] = w - y;
  m_viewDepth = w;
}

bool KivoGraphics::WorldBounds(const Model* model, const matrix4& world, float lift, float4* centre,
                               float* radius, Box* box) const {
  auto it = m_modelBounds.find(model);
  if (it == m_modelBounds.end()) return false;
  const Bounds& b = it->second;
  *centre = world * float4(b.centre, 1.0f);
  centre->y += lift;  // the levitation the vertex shader adds
  float scale = 0.0f;
  const float half[3] = {b.halfExtent.x, b.halfExtent.y, b.halfExtent.z};
  float3 reach;
  for (int c = 0; c < 3; ++c) {
    const float4 axis = matrix4::GetColumn(world, c);
    scale = std::max(scale, std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z));
    reach = reach + float3(std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z)) * half[c];
  }
  box->lo = float3(centre->x, centre->y, centre->z) - reach;
  box->hi = float3(centre->x, centre->y, centre->z) + reach;
  // A little extra, so that rounding never takes a pixel away.
  *radius = b.radius * scale * 1.01f + 0.01f;
  return true;
}

float KivoGraphics::ViewDepth(const float4& point) const {
  return m_viewDepth.x * point.x + m_viewDepth.y * point.y + m_viewDepth.z * point.z + m_viewDepth.w;
}

float KivoGraphics::ViewDepthScale() const {
  return std::sqrt(m_viewDepth.x * m_viewDepth.x + m_viewDepth.y * m_viewDepth.y + m_viewDepth.z * m_viewDepth.z);
}

bool KivoGraphics::AtTheCamera(const float4& centre, float radius) const {
  return ViewDepth(centre) - radius * ViewDepthScale() < ViewManager::kNearPlane;
}

bool KivoGraphics::ShownSphere(const Core::GameComponent& component, float4* centre, float* radius) const {
  GameSpace* space = component.m_space;
  auto* renderable = space ? dynamic_cast<Renderable*>(space->GetComponents(EComponent::Renderable, component.m_owner))
                           : nullptr;
  const Model* model = renderable ? m_meshTable.Find(renderable->m_ModelName) : nullptr;
  Core::Transform* transform = renderable ? renderable->ResolveTransform() : nullptr;
  if (model && transform) {
    auto* levitate = Sibling<Levitate>(*renderable, EComponent::Levitate);
    transform->UpdateMatrix();
    Box box;
    if (WorldBounds(model, *transform->GetWorldMatrix(), levitate ? levitate->GetOffset() : 0.0f, centre, radius,
                    &box))
      return true;
  }
  transform = space ? dynamic_cast<Core::Transform*>(space->GetComponents(EComponent::Transform, component.m_owner))
                    : nullptr;
  if (!transform) return false;
  *centre = float4(transform->GetTranslation()->x, transform->GetTranslation()->y, transform->GetTranslation()->z, 1.0f);
  *radius = 0.0f;
  return true;
}

bool KivoGraphics::OutsideView(const float4& centre, float radius) const {
  if (!m_bCulling) return false;
  for (const float4& side : m_viewSides) {
    const float length = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    if (side.x * centre.x + side.y * centre.y + side.z * centre.z + side.w < -radius * length) return true;
  }
  return false;
}

// ------------------------------------------------------------ views

void KivoGraphics::RenderSingleView() {
  Kivo::Renderer& r = *m_renderer;
  Time(kPartClears, true);
  ClearTarget(m_names.light, m_clean.light);
  ClearTarget(m_names.particle, m_clean.particle);
  Time(kPartClears, false);
  r.SetViewport(m_viewManager.GetViewport(ViewManager::kFullView));
  SetCameraConstants(0);
  DrawGeometryPass();
  DrawPointLights();
  DrawParticles();
  m_counting = false;
  Composite();
  if (g_bGraphicsEffects) DrawUIOverlay();
}

void KivoGraphics::RenderSplitView() {
  Kivo::Renderer& r = *m_renderer;
  r.SetVertexShader(m_names.graphics3DVS);
  r.SetPixelShader(m_names.graphics3DPS);
  Time(kPartClears, true);
  ClearGBuffer();
  ClearTarget(m_names.light, m_clean.light);
  ClearTarget(m_names.particle, m_clean.particle);
  Time(kPartClears, false);
  // Each target a surface writes costs a float store per pixel shaded:
  // nothing reads SPECULAR, and without the sky SKYDOME holds, since its
  // clear, the zeros surfaces would write there; so they write neither.
  std::array<ResourceHandle, 6> targets = m_names.gBuffer;
  if (m_bSavings) targets[kSpecular] = targets[kSkydome] = ResourceHandle();
  r.SetRenderTargets(static_cast<uint32_t>(targets.size()), targets.data());
  for (int view = 0; view < kSplitViews; ++view) {
    Time(kPartGeometry, true);
    if (view > 0) {
      r.SetVertexShader(m_names.graphics3DVS);
      r.SetPixelShader(m_names.graphics3DPS);
      // The view before ended with the particles' blend mode; blending into
      // the G-buffer would add surfaces' positions together.
      r.SetBlendMode(Kivo::None);
      r.SetRenderTargets(static_cast<uint32_t>(targets.size()), targets.data());
    }
    r.SetViewport(m_viewManager.GetViewport(view));
    SetCameraConstants(view);
    r.SetRasterState(Kivo::CullBack);
    DrawRenderables();
    // Unbinds the G-buffer so that the lights can read it.
    r.SetRenderTargets(6, kNoTargets);
    Time(kPartGeometry, false);
    DrawPointLights();
    DrawParticles();
    m_counting = false;
  }
  Composite();
  if (g_bGraphicsEffects) DrawUIOverlay();
}

void KivoGraphics::DrawGeometryPass() {
  Kivo::Renderer& r = *m_renderer;
  Time(kPartGeometry, true);
  r.SetVertexShader(m_names.graphics3DVS);
  r.SetPixelShader(m_names.graphics3DPS);
  ClearGBuffer();
  // Nothing reads SPECULAR (the sky's view needs SKYDOME: surfaces write
  // zeros over the sky).
  std::array<ResourceHandle, 6> targets = m_names.gBuffer;
  if (m_bSavings) targets[kSpecular] = ResourceHandle();
  r.SetRenderTargets(static_cast<uint32_t>(targets.size()), targets.data());
  r.SetRasterState(Kivo::CullNone);
  // The sky: a huge sphere around the origin in the default texture.
  if (m_names.sphere && !m_names.sphere->m_buffers.empty()) {
    const MeshBuffers& pair = m_names.sphere->m_buffers[0];
    r.SetVertexBuffer(pair.vertexBuffer, sizeof(Vertex));
    r.SetIndexBuffer(pair.indexBuffer);
    r.SetTexture(0, m_names.defaultTexture);
    m_material.skyFlag = 1.0f;
    r.UpdateResource(m_objectBuffer, &m_skyWorld, sizeof m_skyWorld);
    r.UpdateResource(m_materialBuffer, &m_material, sizeof m_material);
    r.DrawIndexed(m_names.sphere->GetIndexCount(0), 0, 0);
    m_clean.sky = false;
  }
  r.SetRasterState(Kivo::CullBack);
  DrawRenderables();
  r.SetRenderTargets(6, kNoTargets);
  Time(kPartGeometry, false);
}

// ------------------------------------------------------------ renderables

void KivoGraphics::DrawRenderables() {
  Kivo::Renderer& r = *m_renderer;
  std::vector<GameSpace*>* spaces = Spaces();
  if (!spaces) return;
  for (size_t s = 0; s < spaces->size(); ++s) {
    GameSpace& space = *(*spaces)[s];
    if (space.Hidden()) continue;
    if (m_bDebugDraw) DrawColliders(space);
    m_surfaces.clear();
    ForEach<Renderable>(space, EComponent::Renderable, [&](Renderable& renderable) {
      if (m_counting) ++m_counts.renderables;
      const Model* model = renderable.m_IsVisible ? m_meshTable.Find(renderable.m_ModelName) : nullptr;
      if (renderable.m_IsVisible && !model) ReportMissing("model", renderable.m_ModelName, renderable);
      Core::Transform* transform = model ? renderable.ResolveTransform() : nullptr;
      if (!transform) {
        if (m_counting) ++m_counts.notDrawn;
        return;
      }
      SurfaceDraw d;
      d.model = model;
      // The glow: the player's colour, dimmed by the fade.
      if (auto* glow = Sibling<EmissiveComponent>(renderable, EComponent::EmissiveComponent)) {
        glow->UpdateFromPlayer();
        d.emissive = glow->m_emittedColor;
        if (auto* fade = Sibling<Fade>(renderable, EComponent::Fade)) d.emissive *= fade->GetOpacity();
        // A glow read from a file as not a number glows not at all.
        if (!IsFinite(d.emissive)) d.emissive = float4();
      }
      auto* levitate = Sibling<Levitate>(renderable, EComponent::Levitate);
      d.levitation = levitate ? levitate->GetOffset() : 0.0f;
      transform->UpdateMatrix();
      d.world = *transform->GetWorldMatrix();
      float4 centre;
      float radius = 0.0f;
      if (WorldBounds(model, d.world, d.levitation, &centre, &radius, &d.box)) {
        if (OutsideView(centre, radius)) {
          ++m_counts.culled;
          return;
        }
        if (Moves(renderable) && AtTheCamera(centre, radius)) return;
        d.reach = ViewDepth(centre) + radius * ViewDepthScale();
      }
      d.textures[0] = LookUpTexture(renderable.m_TextureName, renderable);
      if (!d.textures[0].IsValid()) d.textures[0] = m_missingTexture;
      d.textures[1] = LookUpTexture(renderable.m_NormalTexture, renderable);
      d.textures[2] = LookUpTexture(renderable.m_EmissiveTexture, renderable);
      m_surfaces.push_back(d);
    });
    // Nearest first (by the far side of each one's sphere, which puts the
    // floors and walls that reach across the arena last): the rasteriser
    // then rejects the hidden parts of what follows before shading them.
    // The depth test keeps the nearest surface of every pixel whatever the
    // order, so the picture stays the same.
    if (m_bSavings) OrderSurfaces();
    for (const SurfaceDraw& d : m_surfaces) {
      m_material.emissive = d.emissive;
      m_material.levitation = d.levitation;
      for (size_t j = 0; j < d.model->m_buffers.size(); ++j) {
        const MeshBuffers& pair = d.model->m_buffers[j];
        if (!pair.vertexBuffer.IsValid() || !pair.indexBuffer.IsValid()) continue;
        r.SetVertexBuffer(pair.vertexBuffer, sizeof(Vertex));
        r.SetIndexBuffer(pair.indexBuffer);
        r.SetTexture(0, d.textures[0]);
        r.SetTexture(1, d.textures[1]);
        r.SetTexture(2, d.textures[2]);
        m_material.skyFlag = 0.0f;
        r.UpdateResource(m_objectBuffer, &d.world, sizeof d.world);
        r.UpdateResource(m_materialBuffer, &m_material, sizeof m_material);
        r.DrawIndexed(d.model->GetIndexCount(static_cast<uint32_t>(j)), 0, 0);
      }
    }
    m_surfaces.clear();
    r.DrawQueuedText();
  }
}

// Where two surfaces give a pixel the same depth the one drawn first keeps
// it, so renderables whose surfaces may coincide keep their pool order.
// They may when their boxes overlap, or when the boxes touch and one of
// them is flat across the side they touch: two solids that only touch meet
// with faces turned away from each other, and back-face culling draws at
// most one of those. Surfaces that only cross along a line meet the depth
// buffer's rounding at a few pixels' worth of a line at most (none in the
// game's arenas, which a test holds the frame to).
bool KivoGraphics::MayTie(const Box& a, const Box& b) {
  constexpr float kTouch = 1e-4f;  // boxes this close touch: float rounding of their placement
  const float alo[3] = {a.lo.x, a.lo.y, a.lo.z}, ahi[3] = {a.hi.x, a.hi.y, a.hi.z};
  const float blo[3] = {b.lo.x, b.lo.y, b.lo.z}, bhi[3] = {b.hi.x, b.hi.y, b.hi.z};
  bool touching = false;
  for (int k = 0; k < 3; ++k) {
    const float overlap = std::min(ahi[k], bhi[k]) - std::max(alo[k], blo[k]);
    if (overlap < -kTouch) return false;
    if (overlap <= kTouch) {
      if (ahi[k] - alo[k] <= 2.0f * kTouch || bhi[k] - blo[k] <= 2.0f * kTouch) return true;
      touching = true;
    }
  }
  return !touching;
}

void KivoGraphics::OrderSurfaces() {
  const size_t n = m_surfaces.size();
  // m_surfaceWaits[i]: how many surfaces before i in the pool that it may tie
  // with are still to be drawn (-1 once it is placed).
  m_surfaceWaits.assign(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j)
      if (MayTie(m_surfaces[i].box, m_surfaces[j].box)) ++m_surfaceWaits[i];
  m_orderedSurfaces.clear();
  for (size_t step = 0; step < n; ++step) {
    // The nearest of those that wait for nothing.
    size_t next = n;
    for (size_t i = 0; i < n; ++i)
      if (m_surfaceWaits[i] == 0 && (next == n || m_surfaces[i].reach < m_surfaces[next].reach)) next = i;
    m_orderedSurfaces.push_back(m_surfaces[next]);
    m_surfaceWaits[next] = -1;
    for (size_t i = next + 1; i < n; ++i)
      if (m_surfaceWaits[i] > 0 && MayTie(m_surfaces[i].box, m_surfaces[next].box)) --m_surfaceWaits[i];
  }
  m_surfaces.swap(m_orderedSurfaces);
}

void KivoGraphics::DrawColliders(GameSpace& space) {
  auto transformOf = [&space](const Core::GameComponent& c) {
    return dynamic_cast<Core::Transform*>(space.GetComponents(EComponent::Transform, c.m_owner));
  };
  ForEach<Physics::BoxCollider>(space, EComponent::BoxCollider, [&](Physics::BoxCollider& box) {
    if (Core::Transform* t = transformOf(box)) {
      const float4& h = box.m_Box.m_HalfExtents;
      m_debugLines.AddBox(float3(h.x * 2.0f, h.y * 2.0f, h.z * 2.0f), t, kColliderColour);
    }
  });
  ForEach<Physics::SphereCollider>(space, EComponent::SphereCollider, [&](Physics::SphereCollider& sphere) {
    if (Core::Transform* t = transformOf(sphere)) {
      const float4& p = *t->GetTranslation();
      m_debugLines.AddSphere(float3(p.x, p.y, p.z), sphere.m_Sphere.m_fRadius, kColliderColour);
    }
  });
  ForEach<Physics::CapsuleCollider>(space, EComponent::CapsuleCollider, [&](Physics::CapsuleCollider& capsule) {
    if (Core::Transform* t = transformOf(capsule)) {
      matrix4 rotation;
      t->GetRotationMatrix(rotation);
      const float4& at = *t->GetTranslation();
      const float4 a = rotation * capsule.m_Capsule.m_BottomPoint + at;
      const float4 b = rotation * capsule.m_Capsule.m_TopPoint + at;
      m_debugLines.AddCapsule(a, b, capsule.m_Capsule.m_fRadius, kColliderColour);
    }
  });
}

ResourceHandle KivoGraphics::LookUpTexture(const std::string& name, const Renderable& renderable) {
  auto it = m_textures.find(name);
  if (it != m_textures.end()) return it->second;
  ReportMissing("texture", name, renderable);
  return ResourceHandle();
}

void KivoGraphics::ReportMissing(const char* what, const std::string& name, const Renderable& renderable) {
  for (const auto& reported : m_reported)
    if (reported.first == what && reported.second == name) return;
  m_reported.emplace_back(what, name);
  Core::GameObject* owner = renderable.GetOwner();
  if (std::strcmp(what, "model") == 0)
    REPORT("%s: no model named \"%s\"; it is not drawn", owner ? owner->name.c_str() : "an object", name.c_str());
  else
    REPORT("%s: no texture named \"%s\"; its surface shows the missing-texture checker where it is a diffuse "
           "texture",
           owner ? owner->name.c_str() : "an object", name.c_str());
}

// ------------------------------------------------------------ lights

void KivoGraphics::BuildPointLightList() {
  m_lights.clear();
  std::vector<GameSpace*>* spaces = Spaces();
  if (!spaces) return;
  for (size_t s = 0; s < spaces->size(); ++s)
    ForEach<PointLight>(*(*spaces)[s], EComponent::PointLight, [&](PointLight& light) {
      if (!g_bGraphicsEffects)
        if (Core::Transform* t = light.ResolveTransform()) {
          const float4& p = *t->GetTranslation();
          m_debugLines.AddSphere(float3(p.x, p.y, p.z), 1.0f, light.m_LightColor);
        }
      if (auto* flicker = Sibling<Flicker>(light, EComponent::Flicker)) light.SetFlickerOffset(flicker->GetOffset());
      if (auto* death = Sibling<LightDeath>(light, EComponent::LightDeath))
        light.SetDeathOffset(death->GetAttenuationOffset());
      m_lights.push_back(&light);
    });
  if (m_counting) m_counts.lights = static_cast<int>(m_lights.size());
}

void KivoGraphics::DrawPointLights() {
  Kivo::Renderer& r = *m_renderer;
  Time(kPartLights, true);
  BuildPointLightList();
  r.SetVertexShader(m_names.pointLightVS);
  r.SetGeometryShader(m_names.pointLightGS);
  r.SetPixelShader(m_names.pointLightPS);
  r.SetTextures(static_cast<uint32_t>(m_names.lightInputs.size()), m_names.lightInputs.data());
  r.SetPrimitiveTopology(Kivo::PointList);
  r.SetRasterState(Kivo::CullNone);
  r.SetBlendMode(Kivo::AdditiveAlpha);
  r.SetDepthTest(false);
  r.SetDepthWrite(false);
  r.SetRenderTarget(m_names.light);
  if (m_lightBatch.size() < static_cast<size_t>(kLightBatch)) m_lightBatch.resize(kLightBatch);
  const size_t count = m_lights.size();
  for (size_t first = 0; first < count; first += kLightBatch) {
    uint32_t records = 0;
    const size_t end = std::min(first + kLightBatch, count);
    for (size_t k = first; k < end; ++k) {
      const PointLight& light = *m_lights[k];
      Core::Transform* t = light.ResolveTransform();
      if (!t || !light.IsDrawable() || !IsFinite(*t->GetTranslation())) continue;
      PointLightVertex& v = m_lightBatch[records++];
      v.colour = light.m_LightColor;
      v.position = *t->GetTranslation();
      v.centre = float4();
      v.range = float2(light.m_RangeAttenuation.x + light.GetFlickerOffset() + light.GetDeathOffset().x,
                       light.m_RangeAttenuation.y + light.GetDeathOffset().y);
      v.pad = float2();
    }
    // Always the whole buffer: the records past this batch are last
    // batch's (or zeros), and nothing draws them.
    r.UpdateResource(m_lightVertexBuffer, m_lightBatch.data(), kLightBatch * sizeof(PointLightVertex));
    r.SetVertexBuffer(m_lightVertexBuffer, sizeof(PointLightVertex));
    r.Draw(records, 0);
    if (records > 0) m_clean.light = false;
  }
  r.SetRenderTarget(ResourceHandle());
  r.SetGeometryShader(ResourceHandle());
  r.SetDepthTest(true);
  r.SetDepthWrite(true);
  r.SetBlendMode(Kivo::None);
  r.SetPrimitiveTopology(Kivo::TriangleList);
  r.SetTextures(4, kNoTextures);
  Time(kPartLights, false);
}

// ------------------------------------------------------------ particles

void KivoGraphics::DrawParticles() {
  Kivo::Renderer& r = *m_renderer;
  Time(kPartParticles, true);
  r.SetVertexShader(m_names.particleVS);
  r.SetPixelShader(m_names.particlePS);
  r.SetRenderTarget(m_names.particle);
  r.SetIndexBuffer(ParticleSystem::GetIndexBuffer());
  r.SetPrimitiveTopology(Kivo::TriangleList);
  r.UnbindVertexBuffers();
  const bool paused = Platform::IsGamePaused();
  const float dt = g_pFrameRateController ? g_pFrameRateController->GetDt() : 0.0f;
  if (std::vector<GameSpace*>* spaces = Spaces())
    for (size_t s = 0; s < spaces->size(); ++s)
      ForEach<ParticleSystem>(*(*spaces)[s], EComponent::ParticleSystem, [&](ParticleSystem& system) {
        if (m_counting) ++m_counts.particleSystems;
        r.SetBlendMode(static_cast<Kivo::BlendMode>(system.m_particleBlendMode));
        if (!system.m_systemIsVisible || system.m_particleCount <= 0 ||
            (!system.m_systemIsLooping && system.m_systemLifeTime <= 0.0f))
          return;
        if (!system.m_systemIsPaused && !paused) system.Update(dt);
        // A shot's trail goes where the shot went: not in a view the shot
        // is left out of.
        if (Moves(system)) {
          float4 centre;
          float radius = 0.0f;
          if (ShownSphere(system, &centre, &radius) && AtTheCamera(centre, radius)) return;
        }
        r.SetTexture(0, system.GetTexture());
        r.UpdateResource(m_particleBuffer, system.GetRecordImage(), ParticleSystem::kImageBytes);
        r.DrawIndexed(static_cast<uint32_t>(system.GetIndexCount()), 0, 0);
        m_clean.particle = false;
      });
  r.SetDepthTest(true);
  r.SetDepthWrite(true);
  Time(kPartParticles, false);
}

// ------------------------------------------------------------ composite, overlay, debug lines, editor layer

void KivoGraphics::Composite() {
  Kivo::Renderer& r = *m_renderer;
  Time(kPartComposite, true);
  r.SetVertexShader(m_names.compositeVS);
  r.SetPixelShader(g_bGraphicsEffects ? m_names.compositeDarkPS : m_names.compositePS);
  // The picture covers every pixel whatever the scene's depth: a surface
  // nearer than the near plane is clamped to depth 0, the quad's own depth,
  // and a depth test would leave a black hole where it is (a shot passing
  // the camera blacked out whole views). The depth state goes with the
  // target.
  r.SetDepthTest(false);
  r.SetDepthWrite(false);
  r.SetRenderTarget(r.GetBackBuffer());
  r.SetViewport(m_viewManager.GetViewport(ViewManager::kFullView));
  DrawQuad(m_names.compositeInputs.data(), static_cast<uint32_t>(m_names.compositeInputs.size()));
  r.SetDepthTest(true);
  r.SetDepthWrite(true);
  r.SetTextures(8, kNoTextures);
  r.SetRenderTarget(ResourceHandle());
  Time(kPartComposite, false);
}

void KivoGraphics::DrawQuad(const ResourceHandle* textures, uint32_t count) {
  Kivo::Renderer& r = *m_renderer;
  if (!m_names.quad || m_names.quad->m_buffers.empty()) return;
  const MeshBuffers& pair = m_names.quad->m_buffers[0];
  r.SetVertexBuffer(pair.vertexBuffer, sizeof(Vertex));
  r.SetIndexBuffer(pair.indexBuffer);
  r.UpdateResource(m_objectBuffer, &m_identity, sizeof m_identity);
  if (count == 1)
    r.SetTexture(0, textures[0]);
  else
    r.SetTextures(count, textures);
  r.DrawIndexed(m_names.quad->GetIndexCount(0), 0, 0);
}

void KivoGraphics::DrawUIOverlay() {
  Kivo::Renderer& r = *m_renderer;
  Time(kPartOverlay, true);
  r.SetDepthTest(false);
  r.SetDepthWrite(false);
  r.SetBlendMode(Kivo::Alpha);
  if (m_overlayTexture.IsValid()) {
    r.SetVertexShader(m_names.userInterfaceVS);
    r.SetPixelShader(m_names.userInterfacePS);
    r.SetRenderTarget(r.GetBackBuffer());
    r.SetViewport(m_viewManager.GetViewport(ViewManager::kFullView));
    DrawQuad(&m_overlayTexture, 1);
    r.SetTexture(0, ResourceHandle());
    r.SetRenderTarget(ResourceHandle());
  }
  r.SetBlendMode(Kivo::None);
  r.SetDepthTest(true);
  r.SetDepthWrite(true);
  Time(kPartOverlay, false);
}

void KivoGraphics::DrawDebugLines() {
  Kivo::Renderer& r = *m_renderer;
  ClearTarget(m_names.debugDraw, m_clean.debugDraw);
  r.SetRenderTarget(m_names.debugDraw);
  r.SetVertexShader(m_names.lineVS);
  r.SetPixelShader(m_names.linePS);
  r.SetPrimitiveTopology(Kivo::LineList);
  r.SetRasterState(Kivo::CullNone);
  r.SetBlendMode(Kivo::None);
  r.SetDepthTest(false);
  r.SetDepthWrite(false);
  if (m_debugLines.GetLineCount() > 0) {
    m_clean.debugDraw = false;
    if (Platform::IsEditorOn()) {
      r.SetViewport(m_viewManager.GetViewport(ViewManager::kFullView));
      SetCameraConstants(0);
      m_debugLines.Flush();
    } else {
      // The same lines in every quarter, each through its own camera.
      for (int view = 0; view < kSplitViews; ++view) {
        r.SetViewport(m_viewManager.GetViewport(view));
        SetCameraConstants(view);
        m_debugLines.Flush();
      }
    }
  }
  r.SetPrimitiveTopology(Kivo::TriangleList);
  r.SetRasterState(Kivo::CullBack);
  r.SetBlendMode(Kivo::None);
  r.SetDepthTest(true);
  r.SetDepthWrite(true);
}

void KivoGraphics::ClearTarget(const ResourceHandle& target, bool& clean) {
  if (m_bSavings && clean) return;
  m_renderer->ClearRenderTarget(target, kTransparent);
  clean = true;
}

void KivoGraphics::ClearGBuffer() {
  // Every surface writes all six targets, and the passes read NORMAL only
  // where POSITION holds a surface of this frame; nothing reads SPECULAR.
  // SKYDOME gets zeros from every surface and colour only from the sky.
  if (!m_bSavings) {
    m_renderer->ClearRenderTargets(static_cast<uint32_t>(m_names.gBuffer.size()), m_names.gBuffer.data(),
                                   kTransparent);
    m_clean.sky = true;
    return;
  }
  const ResourceHandle read[3] = {m_names.gBuffer[kPosition], m_names.gBuffer[kDiffused], m_names.gBuffer[kEmitted]};
  m_renderer->ClearRenderTargets(3, read, kTransparent);
  ClearTarget(m_names.gBuffer[kSkydome], m_clean.sky);
}

void KivoGraphics::DrawEditorLayer() {
  Kivo::Renderer& r = *m_renderer;
  r.SetVertexShader(m_names.graphics2DVS);
  r.SetPixelShader(m_names.graphics2DPS);
  r.ClearRenderTarget(m_names.editor, kTransparent);
  r.SetRenderTarget(m_names.editor);
  r.SetRasterState(Kivo::Scissor);
  r.SetDepthTest(false);
  r.SetDepthWrite(false);
  m_batch2D.Draw();
}

// ------------------------------------------------------------ effects and name resolution

void KivoGraphics::AnimateEffects(float dt) {
  std::vector<GameSpace*>* spaces = Spaces();
  if (!spaces) return;
  for (size_t s = 0; s < spaces->size(); ++s) {
    GameSpace& space = *(*spaces)[s];
    ForEach<Levitate>(space, EComponent::Levitate, [dt](Levitate& c) { c.Update(dt); });
    ForEach<Fade>(space, EComponent::Fade, [dt](Fade& c) { c.Update(dt); });
    ForEach<Flicker>(space, EComponent::Flicker, [dt](Flicker& c) { c.Update(dt); });
    ForEach<LightDeath>(space, EComponent::LightDeath, [dt](LightDeath& c) { c.Update(dt); });
  }
}

void KivoGraphics::ResolveNames() {
  auto find = [](const std::unordered_map<std::string, ResourceHandle>& table, const char* name) {
    auto it = table.find(name);
    return it == table.end() ? ResourceHandle() : it->second;
  };
  Resolved& n = m_names;
  n.graphics3DVS = find(m_vertexShaders, "Graphics3DVS.hlsl");
  n.compositeVS = find(m_vertexShaders, "CompositeVS.hlsl");
  n.graphics2DVS = find(m_vertexShaders, "Graphics2DVS.hlsl");
  n.lineVS = find(m_vertexShaders, "LineVS.hlsl");
  n.pointLightVS = find(m_vertexShaders, "PointLightVS.hlsl");
  n.userInterfaceVS = find(m_vertexShaders, "UserInterfaceVS.hlsl");
  n.particleVS = find(m_vertexShaders, "particleSystemVS.hlsl");
  n.pointLightGS = find(m_geometryShaders, "PointLightGS.hlsl");
  n.graphics3DPS = find(m_pixelShaders, "Graphics3DPS.hlsl");
  n.compositePS = find(m_pixelShaders, "CompositePS.hlsl");
  n.compositeDarkPS = find(m_pixelShaders, "CompositePSDark.hlsl");
  n.graphics2DPS = find(m_pixelShaders, "Graphics2DPS.hlsl");
  n.linePS = find(m_pixelShaders, "LinePS.hlsl");
  n.pointLightPS = find(m_pixelShaders, "PointLightPS.hlsl");
  n.userInterfacePS = find(m_pixelShaders, "UserInterfacePS.hlsl");
  n.particlePS = find(m_pixelShaders, "particleSystemPS.hlsl");
  const char* const gBuffer[6] = {"POSITION", "NORMAL", "DIFFUSED", "SPECULAR", "EMITTED", "SKYDOME"};
  for (size_t i = 0; i < 6; ++i) n.gBuffer[i] = find(m_renderTargets, gBuffer[i]);
  n.light = find(m_renderTargets, "LIGHT");
  n.particle = find(m_renderTargets, "PARTICLE");
  n.debugDraw = find(m_renderTargets, "DEBUGDRAW");
  n.editor = find(m_renderTargets, "EDITOR");
  const char* const lightInputs[4] = {"POSITION", "NORMAL", "DIFFUSED", "SKYDOME"};
  for (size_t i = 0; i < 4; ++i) n.lightInputs[i] = find(m_renderTargets, lightInputs[i]);
  const char* const compositeInputs[8] = {"POSITION", "NORMAL", "DIFFUSED", "SKYDOME",
                                          "EMITTED",  "DEBUGDRAW", "LIGHT", "PARTICLE"};
  for (size_t i = 0; i < 8; ++i) n.compositeInputs[i] = find(m_renderTargets, compositeInputs[i]);
  n.defaultTexture = find(m_textures, "");
  n.quad = m_meshTable.Find("Quad");
  n.sphere = m_meshTable.Find("Sphere");
  m_meshTable.ForEach([this](const Model& model) {
    float3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (const SubMesh& mesh : model.m_subMeshes)
      for (const Vertex& v : mesh.vertices) {
        lo = float3(std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z));
        hi = float3(std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z));
      }
    if (lo.x > hi.x) return;  // no vertices: nothing is drawn anyway
    Bounds b;
    b.centre = (lo + hi) * 0.5f;
    b.halfExtent = (hi - lo) * 0.5f;
    for (const SubMesh& mesh : model.m_subMeshes)
      for (const Vertex& v : mesh.vertices) b.radius = std::max(b.radius, (v.position - b.centre).Length());
    m_modelBounds[&model] = b;
  });
  m_identity.SetIdentity();
  Core::Transform::BuildWorldMatrix(m_skyWorld, float4(0.0f, 0.0f, 0.0f, 1.0f), quaternion(),
                                    float4(kSkyScale, kSkyScale, kSkyScale, 0.0f));
}
