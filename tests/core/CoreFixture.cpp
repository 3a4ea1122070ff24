/*
 * Builds the setting the core tests start from: registered test types, a scratch folder with the
 * three data folders, and a new engine that knows the test components. The constructor registers
 * types before creators, because the creators are entered with their type records. Probe and
 * Tagged append to one process-wide log, which the constructor clears last so that a test reads
 * just its own events.
 */
#include "CoreFixture.h"

namespace coretest {

void Tagged::OnRemove() { EventLog() += "tagged-removed;"; }

Probe::~Probe() { EventLog() += "destroy " + std::to_string(m_type) + ";"; }
void Probe::OnRemove() { EventLog() += "remove " + std::to_string(m_type) + ";"; }

std::string& EventLog() {
  static std::string log;
  return log;
}

void RegisterTestTypes() {
  static bool done = false;
  RegisterReflectedTypes();
  if (done) return;
  done = true;
  REGISTER_TYPE_NAMED(Levitate, "Levitate", false);
  ADD_MEMBER(Levitate, m_offsetRange);
  ADD_MEMBER(Levitate, m_speed);
  REGISTER_TYPE_NAMED(Tagged, "Stats", false);
  ADD_MEMBER(Tagged, m_tag);
  ADD_MEMBER(Tagged, m_nValue);
  ADD_MEMBER(Tagged, m_list);
  // Probe has a record (for copies) but is not entered under a kind name.
  GET_TYPE(Probe)->SetOperations<Probe>(false);
}

void RegisterTestCreators(Factory& factory) {
  // Static, because the factory is given their addresses: one set of creators outlives each engine
  // and serves the next one too.
  static Core::ComponentCreatorType<Levitate> levitate(static_cast<int>(EComponent::Levitate));
  static Core::ComponentCreatorType<Tagged> tagged(static_cast<int>(EComponent::Stats));
  static Core::ComponentCreatorType<Probe> probe0(static_cast<int>(EComponent::RigidBody));
  static Core::ComponentCreatorType<Probe> probe8(static_cast<int>(EComponent::Renderable));
  Core::RegisterTransformCreator(factory);
  factory.RegisterComponentType(&levitate, GET_TYPE(Levitate));
  factory.RegisterComponentType(&tagged, GET_TYPE(Tagged));
  factory.RegisterComponentType(&probe0, GET_TYPE(Probe));
  factory.RegisterComponentType(&probe8, GET_TYPE(Probe));
}

CoreTest::CoreTest() : m_cwd(m_dir.Path()) {
  RegisterTestTypes();
  std::filesystem::create_directories(Data("levels"));
  std::filesystem::create_directories(Data("spaces"));
  std::filesystem::create_directories(Data("archetypes"));
  m_engine = new Engine();
  RegisterTestCreators(*m_engine);
  EventLog().clear();
}

CoreTest::~CoreTest() { delete m_engine; }

}  // namespace coretest
