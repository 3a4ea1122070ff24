#pragma once
// Shared set-up of the editor tests: a scratch run folder with
// content/data/{levels,spaces,archetypes}, an engine with the component
// kinds that exist (Transform, the physics kinds through a real physics
// system, the sound emitter) plus stand-ins for the graphics kinds, the
// editor system, one ImGui context on the null host and a UI driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/math/Math.h"
#include "Core/engine/Engine.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "TestSupport.h"
#include "editor/EditorActions.h"
#include "editor/InGameEditor.h"
#include "editor/UiDriver.h"
#include "editor/UiHosts.h"
#include "physics/PhysicsSystem.h"

namespace edtest {

// Stands in for the graphics system's mesh component (kind 8): the member
// names the string pickers and colour editors look for.
class StandInRenderable : public Core::GameComponent {
 public:
  std::string m_ModelName;
  std::string m_TextureName;
  std::string m_NormalTexture;
  std::string m_EmissiveTexture;
  float4 m_Color{1.0f, 1.0f, 1.0f, 1.0f};
  int m_nLayer = 0;
  bool m_bVisible = true;
  float3 m_vOffset;
};

// Stands in for the particle system (kind 16).
class StandInParticles : public Core::GameComponent {
 public:
  int m_particleCount = 10;
  int m_particleBlendMode = 0;
  float4 m_particleTint;
  float4 m_particleEndTint;
  float m_fLifetime = 1.0f;
};

// A component type without registered members (kind 12, "Fade").
class StandInEmpty : public Core::GameComponent {};

// Registers the stand-in types once per process.
void RegisterTestTypes();

// Its helpers are public so that tables of cases can take the fixture.
class EditorTest : public ::testing::Test {
 public:
  EditorTest();
  ~EditorTest() override;

  // Adds the editor system and runs the engine's post-initialisation (the
  // editor selects the first space and object of what is loaded then).
  void StartEditor();
  // StartEditor, then "Editor ON" from the menu.
  void StartEditorOn();

  std::filesystem::path Data(const std::string& rel) const {
    return m_dir.Path() / "content" / "data" / rel;
  }
  std::string Slurp(const std::string& rel) const { return TestSupport::ReadFile(Data(rel)); }
  void Put(const std::string& rel, const std::string& text) const {
    TestSupport::WriteFile(Data(rel), text);
  }
  // Every file below content/data with its contents.
  std::map<std::string, std::string> Snapshot() const;
  // Temporaries a writer left behind anywhere in the run folder.
  std::vector<std::string> Temporaries() const;

  // A space with objects carrying Transforms (and what the test adds).
  GameSpace* AddSpace(const std::string& name);
  Core::GameObject* AddObject(GameSpace* space, const std::string& name,
                              const float4& at = float4());
  Core::GameComponent* Attach(Core::GameObject* object, EComponent kind);

  // UI steps; each fails the test (with what the probe saw) when refused.
  void Click(const std::string& window, const std::string& label, bool ctrl = false);
  void Menu(const std::string& path);
  void Type(const std::string& text);
  void Key(const std::string& name);
  void Frames(int count) { m_ui->Frames(count); }
  // Clicks where no window is (closes open menus and combos).
  void Dismiss() { m_ui->ClickAt(1275.0f, 795.0f); }
  bool Shows(const std::string& window, const std::string& text);
  // Whether ImGui drew a window of that title in the last frame.
  bool Drawn(const std::string& window) const;
  // Replaces a field's text: click it, select all, type.
  void Fill(const std::string& window, const std::string& field, const std::string& text);

  TestSupport::TempDir m_dir;
  TestSupport::ScopedCwd m_cwd;
  Engine* m_engine = nullptr;
  Physics::PhysicsSystem* m_physics = nullptr;
  std::unique_ptr<Editor::NullUiHost> m_host;
  std::unique_ptr<Editor::UiDriver> m_ui;
};

}  // namespace edtest
