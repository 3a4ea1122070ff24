#pragma once
// Shared set-up of the object-model tests: registered types, an engine (the
// factory) with the component kinds the tests use, and a scratch run folder
// holding content/data/{levels,spaces,archetypes}.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "TestSupport.h"

namespace coretest {

// Stands in for the graphics system's levitation effect: the same kind,
// type name and registered members.
class Levitate : public Core::GameComponent {
 public:
  float m_offsetRange = 0.0f;
  float m_speed = 0.0f;
  float m_phase = 0.0f;  // not registered
};

// A component holding texts longer than any small-string buffer, plus a
// counter of the OnRemove calls the tests watch.
class Tagged : public Core::GameComponent {
 public:
  void OnRemove() override;
  std::string m_tag;
  int m_nValue = 0;
  std::vector<int> m_list;
};

// Records OnRemove and destruction in a global log.
class Probe : public Core::GameComponent {
 public:
  ~Probe() override;
  void OnRemove() override;
  int m_nId = 0;
};

std::string& EventLog();

// Registers the test types once per process (after the engine's own).
void RegisterTestTypes();
// Registers Transform, Levitate (kind 13), Tagged (kind 20) and Probe
// (kinds 0 and 8, "RigidBody" and "Renderable" stand-ins without records
// in the registry) with the factory.
void RegisterTestCreators(Factory& factory);

class CoreTest : public ::testing::Test {
 protected:
  CoreTest();
  ~CoreTest() override;

  std::filesystem::path Data(const std::string& rel) const {
    return m_dir.Path() / "content" / "data" / rel;
  }
  std::string Slurp(const std::string& rel) const { return TestSupport::ReadFile(Data(rel)); }
  void Put(const std::string& rel, const std::string& text) const {
    TestSupport::WriteFile(Data(rel), text);
  }

  TestSupport::TempDir m_dir;
  TestSupport::ScopedCwd m_cwd;
  Engine* m_engine;
};

}  // namespace coretest
