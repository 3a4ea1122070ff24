// vtool simulate LEVEL --frames N [--trace NAME]
//   Runs the physics headless on a level (read from the working folder's
//   content/data/levels) one fixed step per frame and prints the named
//   object's translation and velocity per frame and every collision message.
// vtool scene NAME [--seconds S] [--report]
//   Runs a built-in scene (drop, stack5, slide) and prints its bodies per
//   frame, or with --report the figures that judge it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/registration/Registration.h"
#include "Command.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "main/EngineAssembly.h"
#include "physics/Colliders.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidBody.h"

namespace {

using Physics::g_fFixedStep;

// Prints every collision message with the two objects' names, each found in
// the space the pair touches in.
class MessagePrinter : public Core::ISystem {
 public:
  // Does nothing per step; the printer is a system only so that the engine delivers messages to
  // it.
  void Update(float) override {}
  std::string GetName() override { return "MessagePrinter"; }
  void ReceiveMessage(Core::Message* m) override {
    const char* kind = nullptr;
    // The three collision ids are the only ones let through, and the cast to ContactMessage below
    // relies on that. Other messages return before they are counted.
    switch (m->m_id) {
      case Core::kCollisionEnter: kind = "enter"; break;
      case Core::kCollision: kind = "stay"; break;
      case Core::kCollisionExit: kind = "exit"; break;
      default: return;
    }
    // Counted before the quiet test, so a report still knows the number of messages it didn't
    // print.
    ++count;
    if (quiet) return;
    const auto* contact = static_cast<Core::ContactMessage*>(m);
    std::printf("  %s %s %s\n", kind, Name(contact->ObjectA(), contact->m_ObjectA).c_str(),
                Name(contact->ObjectB(), contact->m_ObjectB).c_str());
  }
  // The object's name; its handle's value for an unnamed or gone object.
  static std::string Name(const Core::GameObject* object, Handle handle) {
    if (object && !object->name.empty()) return object->name;
    return "#" + std::to_string(handle.GetValue());
  }
  bool quiet = false;
  int count = 0;
};

// An engine with the physics system, the transform kind and a printer. For
// a level, the game's systems as the game assembles them (no window, nothing
// drawn), so that every component kind of the level is read; only physics
// is stepped.
struct Harness {
  // Types are registered before the engine is created, and every system is added before PostInit,
  // which runs once for both kinds of harness.
  explicit Harness(bool level = false) {
    RegisterAllTypes();
    engine = new Engine();
    if (level) {
      AddGameSystems(*engine, AssemblyOptions::ForLevelFiles());
      // The assembly doesn't hand back the physics system, so it is looked up by type. If none
      // were among the systems, physics would stay null.
      for (Core::ISystem* system : engine->GetSystems())
        if (auto* found = dynamic_cast<Physics::PhysicsSystem*>(system)) physics = found;
    } else {
      Core::RegisterTransformCreator(*engine);
      physics = new Physics::PhysicsSystem();
      engine->AddSystem(physics);
    }
    printer = new MessagePrinter();
    engine->AddSystem(printer);
    engine->PostInit();
  }
  // Shutdown runs while the engine is still whole. The physics system and the printer were handed
  // to the engine, so they aren't deleted here.
  ~Harness() {
    engine->Shutdown();
    delete engine;
  }
  // A copy would shut down and delete the same engine a second time.
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  Engine* engine;
  Physics::PhysicsSystem* physics = nullptr;
  MessagePrinter* printer;
};

// Accepts null, so the result of a failed name lookup can be passed straight in. The cast is right
// because the component is asked for by its kind.
Core::Transform* TransformOf(Core::GameObject* o) {
  return o ? static_cast<Core::Transform*>(o->GetComponent(EComponent::Transform)) : nullptr;
}

Physics::RigidBody* BodyOf(Core::GameObject* o) {
  return o ? static_cast<Physics::RigidBody*>(o->GetComponent(EComponent::RigidBody)) : nullptr;
}

bool Finite(const float4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

int Simulate(const vtool::Args& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: vtool simulate LEVEL --frames N [--trace NAME]\n");
    return 2;
  }
  // Text that isn't a number becomes 0, which runs no frames and still returns 0.
  const int frames = std::atoi(vtool::Option(args, "--frames", "60").c_str());
  const std::string trace = vtool::Option(args, "--trace", "");
  Harness h(true);
  h.engine->LoadLevel(args[0]);
  // A level that can't be loaded is recognized by the engine having no spaces afterwards, and
  // gives exit code 1.
  if (h.engine->GetGameSpaces().empty()) {
    std::fprintf(stderr, "no space loaded from level %s\n", args[0].c_str());
    return 1;
  }
  for (int frame = 1; frame <= frames; ++frame) {
    std::printf("frame %d\n", frame);
    // Steps the physics system directly rather than the engine, so the game's other systems don't
    // move anything.
    h.physics->Update(g_fFixedStep);
    if (trace.empty()) continue;
    // Takes the first space in which the name has a transform and stops there, so one line at most
    // is printed per frame. A name that isn't found prints nothing, and an object without a body
    // prints a default velocity.
    for (GameSpace* space : h.engine->GetGameSpaces()) {
      Core::GameObject* o = space->FindObjectByName(trace);
      Core::Transform* t = TransformOf(o);
      if (!t) continue;
      const float4& p = *t->GetTranslation();
      float4 v;
      if (Physics::RigidBody* b = BodyOf(o)) v = b->GetVelocity();
      std::printf("  %s t %.6f %.6f %.6f v %.6f %.6f %.6f\n", trace.c_str(), p.x, p.y, p.z, v.x, v.y, v.z);
      break;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- scenes

struct SceneBody {
  std::string name;
  // Kept as a handle and looked up again in every frame, so no object pointer is held across
  // physics steps.
  Handle handle;
};

// Builds one box and returns its handle. After each component is created the object is fetched
// again through the handle, so no object pointer is carried across a creation. The half extents
// reach from the centre to a face: 0.5 on each axis makes a cube of side 1.
Handle AddBox(GameSpace* space, const std::string& name, const float4& position, const float4& half,
              bool dynamic) {
  Core::GameObject* o = space->CreateEmptyObject();
  const Handle h = o->GetHandle();
  o->name = name;
  auto* t = static_cast<Core::Transform*>(space->CreateComponent(EComponent::Transform));
  space->GetGameObject(h)->AddComponent(t);
  t->SetTranslation(position);
  auto* b = static_cast<Physics::RigidBody*>(space->CreateComponent(EComponent::RigidBody));
  // The state and the flag describe the same thing and have to agree.
  b->m_State = dynamic ? Physics::kDynamic : Physics::kStatic;
  b->m_bStateDynamic = dynamic;
  space->GetGameObject(h)->AddComponent(b);
  auto* c = static_cast<Physics::BoxCollider*>(space->CreateComponent(EComponent::BoxCollider));
  c->m_Box.m_HalfExtents = half;
  space->GetGameObject(h)->AddComponent(c);
  // Static boxes get no gravity component, so the floor stays where it is put.
  if (dynamic) space->GetGameObject(h)->AddComponent(space->CreateComponent(EComponent::GravityEffect));
  // Comes last, when all of the object's components are attached.
  space->GetGameObject(h)->Initialize();
  return h;
}

struct Scene {
  std::vector<SceneBody> bodies;  // the dynamic ones
  float defaultSeconds = 2.0f;
};

// A large static floor whose top is at y = 0.5.
void AddFloor(GameSpace* space) {
  AddBox(space, "floor", float4(0, 0, 0, 0), float4(10, 0.5f, 10, 0), false);
}

const float4 kDefaultHalf(0.5f, 0.5f, 0.5f, 0.0f);

// Returns false for an unknown name with nothing added to the space. RunScene picks its starting
// speed and its checks by the same names, so a new scene needs an entry there too.
bool BuildScene(const std::string& name, GameSpace* space, Scene& scene) {
  if (name == "drop") {
    AddFloor(space);
    // The box's bottom 1 unit above the floor's top.
    scene.bodies.push_back({"box", AddBox(space, "box", float4(0, 2.0f, 0, 0), kDefaultHalf, true)});
    return true;
  }
  if (name == "stack5") {
    AddFloor(space);
    for (int i = 0; i < 5; ++i) {
      const std::string n = "box" + std::to_string(i);
      // Centres at 1, 2, 3, 4 and 5: box i reaches from 0.5 + i to 1.5 + i, so the lowest stands
      // on the floor's top and each of the others exactly on the box below, without gap or
      // overlap.
      scene.bodies.push_back({n, AddBox(space, n, float4(0, 1.0f + i, 0, 0), kDefaultHalf, true)});
    }
    scene.defaultSeconds = 10.0f;
    return true;
  }
  if (name == "slide") {
    AddFloor(space);
    // Starts already resting on the floor. At a steady speed of 2 it gets from x = -5 to -1 in the
    // default 2 seconds; the floor ends at x = 10, which its centre would reach after 7.5 seconds.
    scene.bodies.push_back({"box", AddBox(space, "box", float4(-5, 1.0f, 0, 0), kDefaultHalf, true)});
    return true;
  }
  return false;
}

int RunScene(const vtool::Args& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: vtool scene drop|stack5|slide [--seconds S] [--report]\n");
    return 2;
  }
  const std::string name = args[0];
  const bool report = vtool::HasFlag(args, "--report");
  Harness h;
  h.printer->quiet = report;
  GameSpace* space = h.engine->AddGameSpace("scene");
  Scene scene;
  if (!BuildScene(name, space, scene)) {
    std::fprintf(stderr, "unknown scene %s (drop, stack5, slide)\n", name.c_str());
    return 2;
  }
  const float seconds = static_cast<float>(
      std::atof(vtool::Option(args, "--seconds", std::to_string(scene.defaultSeconds)).c_str()));
  // Rounded, not cut off: 2 seconds in steps of 1/60 should be 120 frames, but a quotient just
  // under 120 would be truncated to 119.
  const int frames = static_cast<int>(std::lround(seconds / g_fFixedStep));

  std::vector<float4> start;
  // Taken after the scene is built and before the first step, in the order of scene.bodies, so
  // start[i] belongs to body i.
  for (const SceneBody& b : scene.bodies) start.push_back(*TransformOf(space->GetGameObject(b.handle))->GetTranslation());
  if (name == "slide") BodyOf(space->GetGameObject(scene.bodies[0].handle))->SetVelocity(float4(2, 0, 0, 0));

  bool finite = true;
  bool touched = false;
  // Begins at 0, so falling, which has a negative y speed, never counts; just upward motion from
  // the first contact on does.
  float largestUpAfterImpact = 0.0f;
  float largestDrift = 0.0f;
  float largestHeightChange = 0.0f;
  // Each contact of a stack settles near the allowed penetration, so its
  // boxes rest a little below where they were built: heights are judged
  // against where they stand after half a second.
  const int settleFrames = 30;
  std::vector<float> rest;
  float largestSettle = 0.0f;
  // Starting values beyond any height in the scenes, so the first body measured replaces both.
  float lowest = 1e30f, highest = -1e30f;
  for (int frame = 1; frame <= frames; ++frame) {
    if (!report) std::printf("frame %d\n", frame);
    h.physics->Update(g_fFixedStep);
    if (h.physics->HasContacts()) touched = true;
    for (size_t i = 0; i < scene.bodies.size(); ++i) {
      Core::GameObject* o = space->GetGameObject(scene.bodies[i].handle);
      const float4 p = *TransformOf(o)->GetTranslation();
      const float4 v = BodyOf(o)->GetVelocity();
      // Once false it stays false. It is needed beside the other figures because std::max and
      // std::min, called in this order, keep the old value when the new one is NaN, and so would
      // hide it.
      finite = finite && Finite(p) && Finite(v);
      if (touched) largestUpAfterImpact = std::max(largestUpAfterImpact, v.y);
      largestDrift = std::max({largestDrift, std::fabs(p.x - start[i].x), std::fabs(p.z - start[i].z)});
      // rest is filled once, at frame 30, in body order, and is read only in later frames, so
      // rest[i] exists by then. A run shorter than 30 frames leaves the settling and height
      // figures at 0.
      if (frame == settleFrames) {
        rest.push_back(p.y);
        largestSettle = std::max(largestSettle, std::fabs(p.y - start[i].y));
      }
      if (frame > settleFrames) largestHeightChange = std::max(largestHeightChange, std::fabs(p.y - rest[i]));
      lowest = std::min(lowest, p.y);
      highest = std::max(highest, p.y);
      if (!report)
        std::printf("  %s t %.6f %.6f %.6f v %.6f %.6f %.6f\n", scene.bodies[i].name.c_str(), p.x, p.y, p.z, v.x,
                    v.y, v.z);
    }
  }
  // Without --report nothing is judged, and the exit code is 0 whatever the bodies did.
  if (!report) return 0;

  Core::GameObject* first = space->GetGameObject(scene.bodies[0].handle);
  const float4 p = *TransformOf(first)->GetTranslation();
  const float4 v = BodyOf(first)->GetVelocity();
  std::printf("scene %s: %d steps (%.2f s), %d collision messages\n", name.c_str(), frames, frames * g_fFixedStep,
              h.printer->count);
  std::printf("  finite: %s\n", finite ? "yes" : "NO (NaN or infinity)");
  int failures = finite ? 0 : 1;
  // Prints one line per figure and counts the failed ones. rule is only text for the reader; the
  // test itself is in ok, so both have to be changed together.
  auto check = [&](const char* what, float value, const char* rule, bool ok) {
    std::printf("  %-44s %10.6f  %-16s %s\n", what, value, rule, ok ? "ok" : "FAIL");
    if (!ok) ++failures;
  };
  if (name == "drop") {
    // Floor top 0.5, half height 0.5: resting centre at 1.0 minus the penetration.
    const float penetration = 1.0f - p.y;
    check("largest upward speed after impact", largestUpAfterImpact, "<= 0.5", largestUpAfterImpact <= 0.5f);
    // A centre at 0.99 gives 0.01 and passes. Exactly 1.0 gives 0 and fails, because a resting box
    // is expected to press slightly into the floor.
    check("penetration into the floor at the end", penetration, "in (0, 0.02]",
          penetration > 0.0f && penetration <= 0.02f);
    check("speed at the end", v.Length(), "< 0.001", v.Length() < 1e-3f);
  } else if (name == "stack5") {
    // Each figure is the worst over all five boxes, so a single box that slips or sinks fails the
    // scene.
    check("largest x/z drift", largestDrift, "< 0.01", largestDrift < 0.01f);
    check("largest settling below the start (at 0.5 s)", largestSettle, "<= 0.05", largestSettle <= 0.05f);
    check("largest height change from rest (after 0.5 s)", largestHeightChange, "<= 0.02",
          largestHeightChange <= 0.02f);
  } else if (name == "slide") {
    // The speed must stay within 0.0001 of its start, so even slight friction on the floor would
    // fail the scene. The height limits below allow the box to sink 0.02 but hardly to rise.
    check("horizontal speed at the end (started at 2)", v.x, "2 +- 0.0001", std::fabs(v.x - 2.0f) < 1e-4f);
    check("lowest centre height (resting at 1)", lowest, ">= 0.98", lowest >= 0.98f);
    check("highest centre height", highest, "<= 1.0001", highest <= 1.0001f);
  }
  return failures == 0 ? 0 : 1;
}

vtool::Register simulate{"simulate",
                         "simulate LEVEL --frames N [--trace NAME]  physics on a level, headless",
                         Simulate};
vtool::Register scene{"scene", "scene drop|stack5|slide [--seconds S] [--report]  built-in physics scenes",
                      RunScene};

}  // namespace
