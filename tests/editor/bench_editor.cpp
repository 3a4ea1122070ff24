// One idle editor frame on the null host (NewFrame, DrawUi, Render): a
// space of N objects open in the Hierarchy, an object with a Transform and
// a box collider open in the Inspector, 1,000 lines in the History. Also
// reports the bytes one recorded float change holds.
#include <benchmark/benchmark.h>

#include "EditorFixture.h"
#include "physics/Colliders.h"

namespace {

class Scene : public edtest::EditorTest {
 public:
  explicit Scene(int objects) {
    GameSpace* space = AddSpace("Big");
    Core::GameObject* crate = AddObject(space, "Crate", float4(1, 2, 3, 0));
    const Handle handle = crate->m_handle;
    Attach(crate, EComponent::BoxCollider);
    for (int i = 1; i < objects; ++i) space->CreateEmptyObject()->SetName("Object " + std::to_string(i));
    StartEditorOn();
    Editor::SelectObject(space->GetGameObject(handle));
    Click("Hierarchy", "Big");
    Click("Inspector", "Transform");
    Click("Inspector", "BoxCollider");
    for (int i = 0; i < 1000; ++i) {
      Editor::MemberRef ref = Editor::MemberRef::Component(space->GetGameObject(handle), 1);
      ref.Push(0, space->GetGameObject(handle)->GetComponent(1)->m_typeInfo->GetMembers()[0].m_type);
      Editor::History().Append(std::make_unique<Editor::BoxCommand>(float4(), ref));
      Editor::History().NameNewest("Crate", "m_Box");
    }
    Frames(2);
  }
  void TestBody() override {}
  void Frame() { m_host->Frame(); }
};

void IdleFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) scene.Frame();
  state.counters["objects"] = static_cast<double>(state.range(0));
}
BENCHMARK(IdleFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BytesPerFloatCommand(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sizeof(Editor::FloatCommand));
  // The fixed record; names longer than the string's inline buffer add
  // their length on the heap.
  state.counters["bytes"] = static_cast<double>(sizeof(Editor::FloatCommand));
  state.counters["history_entry_bytes"] =
      static_cast<double>(sizeof(Editor::FloatCommand) + sizeof(std::unique_ptr<Editor::Command>));
}
BENCHMARK(BytesPerFloatCommand)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  edtest::RegisterTestTypes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
