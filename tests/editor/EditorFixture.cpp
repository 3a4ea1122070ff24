/*
 * Builds a fresh engine, physics system and null UI host around each test, then offers helpers
 * that fill spaces and press the editor's controls. The constructor prepares everything that does
 * not need the editor, so a test can add spaces and objects first. StartEditor then adds the
 * editor system and creates the driver. Helpers that use m_ui, such as Click, Type and Fill,
 * dereference it unchecked and must come after that.
 */
#include "EditorFixture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "audio/SoundEmitter.h"

namespace fs = std::filesystem;

namespace edtest {

void RegisterTestTypes() {
  static bool done = false;
  RegisterReflectedTypes();
  if (done) return;
  done = true;
  REGISTER_TYPE_NAMED(StandInRenderable, "Renderable", false);
  ADD_MEMBER(StandInRenderable, m_ModelName);
  ADD_MEMBER(StandInRenderable, m_TextureName);
  ADD_MEMBER(StandInRenderable, m_NormalTexture);
  ADD_MEMBER(StandInRenderable, m_EmissiveTexture);
  ADD_MEMBER(StandInRenderable, m_Color);
  ADD_MEMBER(StandInRenderable, m_nLayer);
  ADD_MEMBER(StandInRenderable, m_bVisible);
  ADD_MEMBER(StandInRenderable, m_vOffset);
  REGISTER_TYPE_NAMED(StandInParticles, "ParticleSystem", false);
  ADD_MEMBER(StandInParticles, m_particleCount);
  ADD_MEMBER(StandInParticles, m_particleBlendMode);
  ADD_MEMBER(StandInParticles, m_particleTint);
  ADD_MEMBER(StandInParticles, m_particleEndTint);
  ADD_MEMBER(StandInParticles, m_fLifetime);
  REGISTER_TYPE_NAMED(StandInEmpty, "Fade", false);
}

namespace {

// The creators are function statics because the factory receives their addresses: they outlive
// each fixture, so engines built by later tests can be given the same ones.
void RegisterStandIns(Factory& factory) {
  static Core::ComponentCreatorType<StandInRenderable> renderable(static_cast<int>(EComponent::Renderable));
  static Core::ComponentCreatorType<StandInParticles> particles(static_cast<int>(EComponent::ParticleSystem));
  static Core::ComponentCreatorType<StandInEmpty> empty(static_cast<int>(EComponent::Fade));
  factory.RegisterComponentType(&renderable, GET_TYPE(StandInRenderable));
  factory.RegisterComponentType(&particles, GET_TYPE(StandInParticles));
  factory.RegisterComponentType(&empty, GET_TYPE(StandInEmpty));
}

}  // namespace

// m_dir is declared before m_cwd, so the folder exists when the working directory is set from it,
// and m_cwd is destroyed first.
EditorTest::EditorTest() : m_cwd(m_dir.Path()) {
  RegisterTestTypes();
  Editor::InGameEditor::ResetForTests();
  for (const char* folder : {"levels", "spaces", "archetypes"}) fs::create_directories(Data(folder));
  m_engine = new Engine();
  Core::RegisterTransformCreator(*m_engine);
  m_physics = new Physics::PhysicsSystem();
  m_engine->AddSystem(m_physics);
  Audio::RegisterSoundEmitterCreator();
  RegisterStandIns(*m_engine);
  m_host = std::make_unique<Editor::NullUiHost>();
}

// Takes things down in reverse: the driver was built on *m_host and goes before it, and the engine
// is shut down before it is deleted. The closing reset matches the one in the constructor, so no
// test starts from the editor state of the last.
EditorTest::~EditorTest() {
  m_ui.reset();
  m_host.reset();
  m_engine->Shutdown();
  delete m_engine;
  Editor::InGameEditor::ResetForTests();
}

void EditorTest::StartEditor() {
  m_engine->AddSystem(new Editor::InGameEditor());
  m_engine->PostInit();
  m_ui = std::make_unique<Editor::UiDriver>(*m_host);
}

void EditorTest::StartEditorOn() {
  StartEditor();
  Menu("Editor > Editor ON");
  // A failed ASSERT returns from this function only; the calling test carries on unless it checks
  // HasFatalFailure.
  ASSERT_TRUE(Editor::InGameEditor::IsEditorOn());
}

std::map<std::string, std::string> EditorTest::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path() / "content" / "data")) {
    // Directories are skipped, so an empty new folder makes no difference between two snapshots.
    // Keys are relative to the run folder and start with content/data.
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), m_dir.Path()).string()] = TestSupport::ReadFile(entry.path());
  }
  return files;
}

std::vector<std::string> EditorTest::Temporaries() const {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp") != std::string::npos) found.push_back(name);
  }
  return found;
}

GameSpace* EditorTest::AddSpace(const std::string& name) { return m_engine->AddGameSpace(name.c_str()); }

// The object is looked up again by handle after CreateComponent and once more on return, so that
// no object pointer from before those calls is relied on.
Core::GameObject* EditorTest::AddObject(GameSpace* space, const std::string& name, const float4& at) {
  Core::GameObject* object = space->CreateEmptyObject();
  const Handle handle = object->m_handle;
  object->SetName(name);
  Core::GameComponent* transform = space->CreateComponent(EComponent::Transform);
  object = space->GetGameObject(handle);
  object->AddComponent(transform);
  static_cast<Core::Transform*>(transform)->SetTranslation(at);
  object->Initialize();
  return space->GetGameObject(handle);
}

// Space and handle are copied out before anything is created, because the object pointer is not
// used afterwards. The result is likewise fetched by handle after AddComponent; null means
// CreateComponent made nothing for that kind.
Core::GameComponent* EditorTest::Attach(Core::GameObject* object, EComponent kind) {
  GameSpace* space = object->m_space;
  const Handle handle = object->m_handle;
  Core::GameComponent* component = space->CreateComponent(kind);
  if (!component) return nullptr;
  const Handle added = component->m_handle;
  space->GetGameObject(handle)->AddComponent(component);
  return static_cast<Core::GameComponent*>(space->GetHandles().Get(added));
}

void EditorTest::Click(const std::string& window, const std::string& label, bool ctrl) {
  std::string error;
  EXPECT_TRUE(m_ui->Click(window, label, &error, ctrl)) << error;
}

void EditorTest::Menu(const std::string& path) {
  std::string error;
  EXPECT_TRUE(m_ui->Step("menu " + path, &error)) << error;
}

void EditorTest::Type(const std::string& text) { m_ui->Type(text); }

void EditorTest::Key(const std::string& name) {
  std::string error;
  EXPECT_TRUE(m_ui->Key(name, &error)) << error;
}

bool EditorTest::Shows(const std::string& window, const std::string& text) {
  std::string error;
  // The error text is dropped and nothing fails here, so a test can also assert that a text is
  // absent.
  return m_ui->Expect(window, text, &error);
}

bool EditorTest::Drawn(const std::string& window) const {
  // By the title as shown: windows of one title keep apart by a "##" part.
  for (ImGuiWindow* found : ImGui::GetCurrentContext()->Windows)
    if (found->Active && Editor::ShownLabel(found->Name) == window) return true;
  return false;
}

void EditorTest::Fill(const std::string& window, const std::string& field, const std::string& text) {
  Click(window, field);
  m_ui->SelectAll();
  Key("Backspace");
  // With empty text the Backspace has already cleared the selected content, so the field is left
  // blank.
  if (!text.empty()) Type(text);
}

}  // namespace edtest
