/*
 * Examines a running match in two ways: by walking the engine's objects and cameras for non-finite
 * numbers, and by judging the pixels of the back buffer one quarter at a time. Views are numbered
 * 0 to 3, left to right and then top to bottom, and the same number picks the camera and the
 * gamepad. ReadBackBuffer supplies the pixels that the view checks take. BlindViewWatch joins the
 * pieces: it finds who is in play, waits for each view to settle, and keeps the flat or obstructed
 * views among those.
 */
#include "main/FrameChecks.h"

#include <algorithm>
#include <cmath>

#include "Base/reflection/Enum.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "compat/d3d11/Gl.h"
#include "gamelogic/components/PlayerController.h"
#include "gamelogic/components/Stats.h"
#include "graphics/Camera.h"
#include "graphics/KivoGraphics.h"
#include "graphics/RenderComponents.h"
#include "graphics/dx11/DX11State.h"
#include "graphics/dx11/KivoDX11.h"
#include "physics/Ray.h"
#include "physics/RigidBody.h"

namespace FrameChecks {

namespace {

bool Finite(const matrix4& m) {
  for (int r = 0; r < 4; ++r)
    if (!IsFinite(float4(m[r][0], m[r][1], m[r][2], m[r][3]))) return false;
  return true;
}

}  // namespace

std::vector<std::string> FindNonFinite(Engine& engine, KivoGraphics* graphics) {
  std::vector<std::string> found;
  for (GameSpace* space : engine.GetGameSpaces())
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* object = space->GetObjectAt(i);
      if (!object) continue;
      // Adds one line per failed test, so an object with several bad values is listed several
      // times.
      auto note = [&](bool ok, const char* what) {
        if (!ok) found.push_back(object->name + " " + what);
      };
      if (auto* t = Core::FindComponent<Core::Transform>(object, EComponent::Transform)) {
        note(IsFinite(*t->GetTranslation()), "Transform translation");
        note(IsFinite(*t->GetRotation()), "Transform rotation");
        note(IsFinite(*t->GetScale()), "Transform scale");
        note(Finite(*t->GetWorldMatrix()), "Transform world matrix");
      }
      if (auto* body = Core::FindComponent<Physics::RigidBody>(object, EComponent::RigidBody)) {
        note(IsFinite(body->GetVelocity()), "RigidBody velocity");
        note(IsFinite(body->GetAngularVelocity()), "RigidBody angular velocity");
      }
      if (auto* light = Core::FindComponent<PointLight>(object, EComponent::PointLight)) {
        note(IsFinite(light->m_LightColor), "PointLight colour");
        note(IsFinite(light->m_RangeAttenuation) && std::isfinite(light->GetFlickerOffset()) &&
                 IsFinite(light->GetDeathOffset()),
             "PointLight range");
      }
      if (auto* glow = Core::FindComponent<EmissiveComponent>(object, EComponent::EmissiveComponent))
        note(IsFinite(glow->m_emittedColor), "EmissiveComponent colour");
      if (auto* controller = Core::FindComponent<GameLogic::PlayerController>(object, EComponent::PlayerController))
        note(IsFinite(controller->m_Aim) && IsFinite(controller->m_Facing), "PlayerController aim");
    }
  if (graphics)
    for (int i = 0; i < graphics->GetViewManager().GetCameraCount(); ++i) {
      const Camera* camera = graphics->GetCamera(i);
      const std::string name = "camera " + std::to_string(i);
      if (!IsFinite(camera->GetPosition())) found.push_back(name + " position");
      if (!IsFinite(camera->GetForward()) || !IsFinite(camera->GetUp()) || !IsFinite(camera->GetRow(0)) ||
          !IsFinite(camera->GetRow(1)) || !IsFinite(camera->GetRow(2)))
        found.push_back(name + " axes");
      if (!Finite(camera->GetView()) || !Finite(camera->GetProjection())) found.push_back(name + " matrices");
    }
  return found;
}

// On false, the pixels and sizes are left as the caller passed them. On success the buffer is
// resized to four bytes a pixel: 1366 x 768 needs 4,196,352 bytes.
bool ReadBackBuffer(KivoGraphics& graphics, std::vector<uint8_t>& rgba, int& width, int& height) {
  auto* backEnd = dynamic_cast<Kivo::KivoDX11*>(graphics.GetRenderer());
  if (!backEnd || !backEnd->State().m_pBackBufferView) return false;
  const auto& texture = backEnd->State().m_pBackBufferView->texture;
  width = static_cast<int>(texture->Desc().width);
  height = static_cast<int>(texture->Desc().height);
  rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glGetTextureImage(texture->Name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(rgba.size()), rgba.data());
  return true;
}

std::array<int, 4> LitPixelsPerView(const std::vector<uint8_t>& rgba, int width, int height) {
  std::array<int, 4> lit{};
  const int halfW = width / 2, halfH = height / 2;
  // An odd last row or column belongs to no quarter and is skipped, so the four views are equal in
  // size: at width 1367 each half is 683 and column 1366 is left out.
  for (int y = 0; y < halfH * 2; ++y)
    for (int x = 0; x < halfW * 2; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      // One channel is enough: (9, 0, 0) is lit while (8, 8, 8) is not.
      if (p[0] > kLitLevel || p[1] > kLitLevel || p[2] > kLitLevel) ++lit[(y >= halfH ? 2 : 0) + (x >= halfW ? 1 : 0)];
    }
  return lit;
}

std::vector<int> BlackViews(const std::vector<uint8_t>& rgba, int width, int height) {
  const std::array<int, 4> lit = LitPixelsPerView(rgba, width, height);
  // At 1366 x 768 a quarter has 683 x 384 = 262,272 pixels and the limit is 1311.36, so 1311 lit
  // pixels are black and 1312 are not. An image with empty quarters reports none, since 0 is not
  // below 0.
  const double quarter = static_cast<double>(width / 2) * static_cast<double>(height / 2);
  std::vector<int> black;
  for (int v = 0; v < 4; ++v)
    if (lit[static_cast<size_t>(v)] < quarter * kBlackViewShare) black.push_back(v);
  return black;
}

namespace {

// Whether at least `needed` pixels of one quarter lie within kFlatReach of
// one colour. Such a colour lies within kFlatReach of each channel's
// median (more than half the pixels are that close to it), so only the
// pixels within twice the reach of the medians count, in a small cube of
// levels whose running sums give every candidate's count at once.
bool HasFlatColour(const std::vector<uint8_t>& rgba, int width, int x0, int y0, int w, int h, long needed) {
  // With a reach of 8 this is 33 levels, from 16 below the median to 16 above it, and kSide is 34.
  constexpr int kSpan = 4 * kFlatReach + 1;  // levels a candidate's pixels can lie in, per channel
  constexpr int kSide = kSpan + 1;           // with a row of zeros in front for the running sums
  auto pixel = [&](int x, int y) {
    return &rgba[(static_cast<size_t>(y0 + y) * static_cast<size_t>(width) + static_cast<size_t>(x0 + x)) * 4];
  };
  int median[3];
  for (int c = 0; c < 3; ++c) {
    long counts[256] = {};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ++counts[pixel(x, y)[c]];
    long seen = 0;
    // Half is rounded up, and the loop stops at the first level whose running count reaches it.
    // Four pixels at 10, 10, 200 and 200 give half = 2 and a median of 10. The test against 255
    // comes first and keeps the index inside counts.
    const long half = (static_cast<long>(w) * h + 1) / 2;
    median[c] = 0;
    while (median[c] < 255 && (seen += counts[median[c]]) < half) ++median[c];
  }
  std::vector<long> sums(static_cast<size_t>(kSide) * kSide * kSide, 0);
  auto at = [&](int r, int g, int b) -> long& {
    return sums[(static_cast<size_t>(r) * kSide + static_cast<size_t>(g)) * kSide + static_cast<size_t>(b)];
  };
  // May be negative for dark views, which is harmless: with a median of 0, low is -16 and a pixel
  // at level 0 falls in cell 16.
  const int low[3] = {median[0] - 2 * kFlatReach, median[1] - 2 * kFlatReach, median[2] - 2 * kFlatReach};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = pixel(x, y);
      const int r = p[0] - low[0], g = p[1] - low[1], b = p[2] - low[2];
      // The shift by one leaves index 0 zero on each axis, so the sums below can read r - 1, g - 1
      // and b - 1 without a bounds test.
      if (r >= 0 && r < kSpan && g >= 0 && g < kSpan && b >= 0 && b < kSpan) ++at(r + 1, g + 1, b + 1);
    }
  // Turns the counts into running sums in place. Ascending order matters: the neighbours read must
  // already be totals, while at(r, g, b) still holds its own count. Overlaps counted twice are
  // subtracted and the shared corner is added back.
  for (int r = 1; r < kSide; ++r)
    for (int g = 1; g < kSide; ++g)
      for (int b = 1; b < kSide; ++b)
        at(r, g, b) += at(r - 1, g, b) + at(r, g - 1, b) + at(r, g, b - 1) - at(r - 1, g - 1, b) -
                       at(r - 1, g, b - 1) - at(r, g - 1, b - 1) + at(r - 1, g - 1, b - 1);
  // A candidate's levels run over 2 x kFlatReach + 1 cells from its first.
  constexpr int kBox = 2 * kFlatReach + 1;
  // The box is 17 cells wide, so its start runs from 0 to 16: candidate colours from 8 below the
  // median to 8 above it, 17 per channel.
  for (int r = 0; r + kBox <= kSpan; ++r)
    for (int g = 0; g + kBox <= kSpan; ++g)
      for (int b = 0; b + kBox <= kSpan; ++b) {
        const int R = r + kBox, G = g + kBox, B = b + kBox;
        // The pixel count of the box from eight corner sums, whatever its size. The lower corners
        // are exclusive, which the leading zeros make possible for a box starting at 0.
        const long inside = at(R, G, B) - at(r, G, B) - at(R, g, B) - at(R, G, b) + at(r, g, B) + at(r, G, b) +
                            at(R, g, b) - at(r, g, b);
        if (inside >= needed) return true;
      }
  return false;
}

}  // namespace

std::vector<int> FlatViews(const std::vector<uint8_t>& rgba, int width, int height) {
  const int halfW = width / 2, halfH = height / 2;
  // Rounded up so that the share is really reached: 0.9 of 262,272 is 236,044.8, so 236,045 pixels
  // are needed.
  const long needed = static_cast<long>(std::ceil(kFlatShare * static_cast<double>(halfW) * halfH));
  std::vector<int> flat;
  // An empty quarter would need 0 pixels and so pass as flat.
  if (halfW < 1 || halfH < 1) return flat;
  for (int v = 0; v < 4; ++v)
    if (HasFlatColour(rgba, width, (v % 2) * halfW, (v / 2) * halfH, halfW, halfH, needed)) flat.push_back(v);
  return flat;
}

std::vector<int> CamerasAgainstSurfaces(Engine& engine, KivoGraphics& graphics) {
  std::vector<int> against;
  for (int v = 0; v < 4; ++v) {
    const Camera* camera = graphics.GetCamera(v);
    if (!camera) continue;
    const float nearPlane = camera->GetNearPlane();
    float4 forward = camera->GetForward();
    forward.w = 0.0f;
    forward.Normalize();
    const float hit = Physics::NearestStaticSurface(engine.GetGameSpaces(), float4(camera->GetPosition(), 0.0f),
                                                    forward, nearPlane);
    // A negative result is not counted as a surface, while 0 is.
    if (hit >= 0.0f && hit < nearPlane) against.push_back(v);
  }
  return against;
}

std::vector<int> ViewsInPlay(Engine& engine) {
  std::vector<int> views;
  for (GameSpace* space : engine.GetGameSpaces())
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* object = space->GetObjectAt(i);
      auto* controller = Core::FindComponent<GameLogic::PlayerController>(object, EComponent::PlayerController);
      if (!controller || controller->m_nGamePadID < 0 || controller->m_nGamePadID > 3) continue;
      const GameLogic::Stats* stats = controller->GetStats();
      // A player without Stats counts as in play; only one whose Stats say it is dead is left out.
      if (!stats || stats->m_bAlive) views.push_back(controller->m_nGamePadID);
    }
  // std::unique drops only neighbouring repeats, so the sort must come first. Two controllers on
  // one pad then give one view.
  std::sort(views.begin(), views.end());
  views.erase(std::unique(views.begin(), views.end()), views.end());
  return views;
}

std::vector<int> BlindViews(const std::vector<uint8_t>& rgba, int width, int height, Engine& engine,
                            KivoGraphics& graphics, const std::vector<int>& views) {
  // Merges both causes, then keeps the requested views. Flat {1, 3} and against {0, 1} merge to
  // {0, 1, 3}; with views {1, 2} the result is {1}.
  std::vector<int> blind = FlatViews(rgba, width, height);
  for (int v : CamerasAgainstSurfaces(engine, graphics)) blind.push_back(v);
  std::sort(blind.begin(), blind.end());
  blind.erase(std::unique(blind.begin(), blind.end()), blind.end());
  blind.erase(std::remove_if(blind.begin(), blind.end(),
                             [&](int v) { return std::find(views.begin(), views.end(), v) == views.end(); }),
              blind.end());
  return blind;
}

// Call once per drawn frame, since each call counts as a frame for every view.
std::vector<int> BlindViewWatch::Check(const std::vector<uint8_t>& rgba, int width, int height, Engine& engine,
                                       KivoGraphics& graphics) {
  const std::vector<int> inPlay = ViewsInPlay(engine);
  std::vector<int> settled;
  for (int v = 0; v < 4; ++v) {
    const bool in = std::find(inPlay.begin(), inPlay.end(), v) != inPlay.end();
    int& frames = m_framesInPlay[static_cast<size_t>(v)];
    // A single frame out of play restarts the wait. A view in play from the first call is judged
    // from the third.
    frames = in ? frames + 1 : 0;
    if (frames >= kSettleFrames) settled.push_back(v);
  }
  return BlindViews(rgba, width, height, engine, graphics, settled);
}

}  // namespace FrameChecks
