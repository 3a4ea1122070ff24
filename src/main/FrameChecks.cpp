#include "main/FrameChecks.h"

#include <cmath>

#include "Base/reflection/Enum.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "compat/d3d11/Gl.h"
#include "gamelogic/components/PlayerController.h"
#include "graphics/Camera.h"
#include "graphics/KivoGraphics.h"
#include "graphics/RenderComponents.h"
#include "graphics/dx11/DX11State.h"
#include "graphics/dx11/KivoDX11.h"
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
  for (int y = 0; y < halfH * 2; ++y)
    for (int x = 0; x < halfW * 2; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      if (p[0] > kLitLevel || p[1] > kLitLevel || p[2] > kLitLevel) ++lit[(y >= halfH ? 2 : 0) + (x >= halfW ? 1 : 0)];
    }
  return lit;
}

std::vector<int> BlackViews(const std::vector<uint8_t>& rgba, int width, int height) {
  const std::array<int, 4> lit = LitPixelsPerView(rgba, width, height);
  const double quarter = static_cast<double>(width / 2) * static_cast<double>(height / 2);
  std::vector<int> black;
  for (int v = 0; v < 4; ++v)
    if (lit[static_cast<size_t>(v)] < quarter * kBlackViewShare) black.push_back(v);
  return black;
}

}  // namespace FrameChecks
