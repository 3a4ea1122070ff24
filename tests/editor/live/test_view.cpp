// The mouse in the game window while the editor is on: the ray under the
// cursor against the projection the frame draws with, picking over a real
// engine, the selection box, and the camera turned and moved by the mouse.
// The cameras, viewports and line batch are the graphics system's own
// classes; no window is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "RecordingRenderer.h"
#include "editor/GraphicsLinks.h"
#include "editor/InGameEditor.h"
#include "graphics/DebugLineBatch.h"
#include "graphics/ViewManager.h"
#include "platform/InputHandler.h"

namespace {

using Input::InputHandler;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The game's field of view: 60 degrees across.
constexpr float kFov = 1.0471976f;

// What the editor reaches of the graphics system, here without one.
struct Scene {
  gputest::RecordingRenderer renderer;
  ViewManager views;
  DebugLineBatch lines{1000};

  // One frame's camera work, as the graphics system does it.
  void UpdateCameras() { views.UpdateCameras(renderer, &lines, kFov, false); }
};
Scene* g_scene = nullptr;

void LinkScene(Scene* scene) {
  g_scene = scene;
  Editor::GraphicsLinks& links = Editor::Graphics();
  links = Editor::GraphicsLinks();
  if (!scene) return;
  links.ActiveCamera = [] { return g_scene->views.GetActiveCamera(); };
  links.ViewportSize = [] { return g_scene->views.GetCurrentViewport().size; };
  links.DebugLines = [] { return &g_scene->lines; };
  links.AddCamera = [] { return g_scene->views.AddCamera(); };
}

// Mouse state as the window procedure and the input system's latch leave it
// for the systems after them: buttons held since the last frame, a delta,
// and optionally a button pressed in this frame.
struct MouseFrame {
  bool leftHeld = false;
  bool rightHeld = false;
  bool leftPressed = false;
  bool middlePressed = false;
  float2 delta;
  float2 at{500.0f, 500.0f};
};

void SetMouse(const MouseFrame& m) {
  InputHandler::SetMouseLeft(m.leftHeld);
  InputHandler::SetMouseRight(m.rightHeld);
  InputHandler::SetMouseMiddle(false);
  InputHandler::SetMousePosition(static_cast<int>(m.at.x - m.delta.x), static_cast<int>(m.at.y - m.delta.y));
  InputHandler::UpdateMouse();
  InputHandler::SetMousePosition(static_cast<int>(m.at.x), static_cast<int>(m.at.y));
  if (m.leftPressed) InputHandler::SetMouseLeft(true);
  if (m.middlePressed) InputHandler::SetMouseMiddle(true);
}

void ReleaseMouse() {
  InputHandler::SetMouseLeft(false);
  InputHandler::SetMouseRight(false);
  InputHandler::SetMouseMiddle(false);
  InputHandler::UpdateMouse();
  InputHandler::UpdateMouse();
}

float3 Xyz(const float4& v) { return float3(v.x, v.y, v.z); }

// Where a world point lands on the screen through the camera's view and
// projection, as the frame's shaders place it (row vectors, the viewport's
// y running down).
float2 ToPixel(const Camera& camera, const float3& p) {
  const float v[4] = {p.x, p.y, p.z, 1.0f};
  float viewed[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) viewed[j] += v[i] * camera.GetView()[i][j];
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) clip[j] += viewed[i] * camera.GetProjection()[i][j];
  const float ndcX = clip[0] / clip[3], ndcY = clip[1] / clip[3];
  return float2((ndcX + 1.0f) * 0.5f * kWidth, (1.0f - ndcY) * 0.5f * kHeight);
}

// The world point at distance depth along the camera's view that the frame
// draws at pixel (x, y).
float3 PointAtPixel(const Camera& camera, int x, int y, float depth) {
  const matrix4& p = camera.GetProjection();
  const float ndcX = 2.0f * x / kWidth - 1.0f, ndcY = 1.0f - 2.0f * y / kHeight;
  const float3 f = Xyz(camera.GetForward()), u = Xyz(camera.GetUp()), r = u.Cross(f);
  return camera.GetPosition() + (f + r * (ndcX / p[0][0]) + u * (ndcY / p[1][1])) * depth;
}

// A ray that treats the screen as a 90-degree view at distance 1 scaled by
// the aspect: the picture a pick must not assume.
Physics::Ray SquareViewRay(const Camera& camera, int x, int y) {
  const float3 f = Xyz(camera.GetForward()), u = Xyz(camera.GetUp()), r = u.Cross(f);
  const float aspect = camera.GetAspectRatio();
  const float3 d = f * camera.GetNearPlane() - u * ((y - kHeight / 2.0f) / (kHeight / 2.0f)) +
                   r * ((x - kWidth / 2.0f) / (kWidth / (2.0f * aspect)));
  Physics::Ray ray;
  ray.origin = float4(camera.GetPosition(), 1.0f);
  ray.direction = float4(d, 0.0f).GetNormalized();
  return ray;
}

float DistanceToRay(const Physics::Ray& ray, const float3& p) {
  const float4 d = float4(Xyz(ray.direction), 0.0f).GetNormalized();
  const float4 to = float4(p - Xyz(ray.origin), 0.0f);
  return (to - d * to.Dot(d)).Length();
}

// Its helpers are public so that tables of cases can take the fixture.
class EditorViewTest : public testing::Test {
 public:
  EditorViewTest() {
    RegisterReflectedTypes();
    Editor::InGameEditor::ResetForTests();
    m_engine = new Engine();
    Core::RegisterTransformCreator(*m_engine);
    m_scene = std::make_unique<Scene>();
    m_scene->views.SetupViewports(int2(kWidth, kHeight));
    m_scene->UpdateCameras();
    LinkScene(m_scene.get());
    m_editor = std::make_unique<Editor::InGameEditor>();
    ReleaseMouse();
  }
  ~EditorViewTest() override {
    ReleaseMouse();
    m_editor.reset();
    LinkScene(nullptr);
    m_engine->Shutdown();
    delete m_engine;
    Editor::InGameEditor::ResetForTests();
  }

  Camera& Active() { return *m_scene->views.GetActiveCamera(); }

  GameSpace* Space(const std::string& name) { return m_engine->AddGameSpace(name.c_str()); }

  // An object with a Transform (scale is the box's full size) unless
  // withTransform is false.
  Core::GameObject* Box(GameSpace* space, const std::string& name, const float3& at, const float3& size,
                        const quaternion& rotation = quaternion(), bool withTransform = true) {
    Core::GameObject* object = space->CreateEmptyObject();
    const Handle handle = object->m_handle;
    object->SetName(name);
    if (withTransform) {
      auto* transform = static_cast<Core::Transform*>(space->CreateComponent(EComponent::Transform));
      transform->SetTranslation(float4(at, 0.0f));
      transform->SetScale(float4(size, 0.0f));
      transform->SetRotation(rotation);
      object = space->GetGameObject(handle);
      object->AddComponent(transform);
    }
    object->Initialize();
    return space->GetGameObject(handle);
  }

  std::string Selected() {
    Core::GameObject* object = Editor::SelectedObject();
    return object ? object->GetName() : "(none)";
  }

  // A left click at the pixel where the point is drawn.
  void ClickAt(const float3& p) {
    const float2 pixel = ToPixel(Active(), p);
    MouseFrame m;
    m.at = pixel;
    m.leftPressed = true;
    SetMouse(m);
    m_editor->PickObject();
  }

  Engine* m_engine = nullptr;
  std::unique_ptr<Scene> m_scene;
  std::unique_ptr<Editor::InGameEditor> m_editor;
};

struct Pose {
  const char* name;
  float3 position;
  float yaw;
  float pitch;
};

TEST_F(EditorViewTest, ThePickRayPassesThroughWhatIsDrawnUnderThePixel) {
  const Pose poses[] = {
      {"origin, along +z", float3(0, 0, 0), 0.0f, 0.0f},
      {"turned right and down", float3(3, 5, -8), 0.6f, 0.3f},
      {"turned left and up", float3(-20, 2, 40), -1.9f, -0.45f},
      {"far and turned round", float3(100, -30, 250), 3.0f, 0.1f},
  };
  const int pixels[][2] = {{960, 540}, {480, 270}, {1440, 270}, {480, 810}, {1440, 810}};
  for (const Pose& pose : poses) {
    SCOPED_TRACE(pose.name);
    Camera& camera = Active();
    camera.ResetOrientation();
    camera.SetPositionNoUpdate(pose.position);
    camera.Yaw(pose.yaw);
    camera.Pitch(pose.pitch);
    m_scene->UpdateCameras();  // takes up the turned axes, then the projection
    for (const auto& px : pixels) {
      SCOPED_TRACE(std::to_string(px[0]) + "," + std::to_string(px[1]));
      const float3 p = PointAtPixel(camera, px[0], px[1], 30.0f);
      // The point is drawn at that pixel...
      const float2 drawn = ToPixel(camera, p);
      ASSERT_NEAR(drawn.x, px[0], 1e-2f);
      ASSERT_NEAR(drawn.y, px[1], 1e-2f);
      // ...and the pick ray through that pixel passes through it.
      EXPECT_LT(DistanceToRay(m_editor->ScreenToWorldRay(px[0], px[1]), p), 1e-3f);
      // A ray that takes the screen for a 90-degree view only agrees at the
      // centre; away from it, it points somewhere else.
      const float square = DistanceToRay(SquareViewRay(camera, px[0], px[1]), p);
      if (px[0] == 960)
        EXPECT_LT(square, 1e-3f);
      else
        EXPECT_GT(square, 5.0f);
    }
  }
  // Without a camera there is no ray.
  Editor::Graphics().ActiveCamera = [] { return static_cast<Camera*>(nullptr); };
  const Physics::Ray none = m_editor->ScreenToWorldRay(960, 540);
  EXPECT_EQ(none.direction.x, 0.0f);
  EXPECT_EQ(none.direction.y, 0.0f);
  EXPECT_EQ(none.direction.z, 0.0f);
}

// A floor first in the pool, as in the arenas, under two boxes standing on
// it, all below the camera: the floor's box lies behind each box.
void FloorUnderTwoBoxes(EditorViewTest& t) {
  GameSpace* s = t.Space("A");
  t.Box(s, "Floor", float3(0, -10, 40), float3(100, 1, 80));
  t.Box(s, "Left", float3(-6, -8, 30), float3(3, 3, 3));
  t.Box(s, "Right", float3(6, -8, 30), float3(3, 3, 3));
}

// An arena as it opens: camera 0 at rest at the origin, on the top face of
// the floor that comes first in the pool, a box standing ahead.
void FloorUnderTheEye(EditorViewTest& t) {
  GameSpace* s = t.Space("A");
  t.Box(s, "Floor", float3(0, -0.5f, 0), float3(50, 1, 50));
  t.Box(s, "Ahead", float3(3, 2, 20), float3(2, 4, 2));
}

TEST_F(EditorViewTest, ALeftClickSelectsTheNearestBoxUnderTheCursor) {
  // Camera 0 at the origin looking along +z; boxes 10 to 60 units ahead.
  struct Case {
    const char* name;
    // Builds the scene; returns the point to click.
    float3 (*build)(EditorViewTest& t);
    bool pressed;  // false: the button is held from before, not pressed now
    const char* selected;
  };
  const Case cases[] = {
      {"two boxes on the ray: the nearer, not the earlier in pool order",
       [](EditorViewTest& t) {
         GameSpace* s = t.Space("A");
         t.Box(s, "Farther", float3(0, 0, 30), float3(2, 2, 2));
         t.Box(s, "Nearer", float3(0, 0, 10), float3(2, 2, 2));
         return float3(0, 0, 10);
       },
       true, "Nearer"},
      {"a nearer box of a later space wins",
       [](EditorViewTest& t) {
         t.Box(t.Space("Far"), "Behind", float3(0, 0, 30), float3(4, 4, 4));
         t.Box(t.Space("Close"), "InFront", float3(0, 0, 10), float3(4, 4, 4));
         return float3(0, 0, 10);
       },
       true, "InFront"},
      {"boxes hit at the same distance: the earlier space",
       [](EditorViewTest& t) {
         t.Box(t.Space("First"), "Earlier", float3(0, 0, 20), float3(2, 2, 2));
         t.Box(t.Space("Second"), "Later", float3(0, 0, 20), float3(4, 2, 2));
         return float3(0, 0, 20);
       },
       true, "Earlier"},
      {"boxes hit at the same distance: the earlier in pool order",
       [](EditorViewTest& t) {
         GameSpace* s = t.Space("A");
         t.Box(s, "Earlier", float3(0, 0, 20), float3(2, 2, 2));
         t.Box(s, "Later", float3(0, 0, 20), float3(4, 2, 2));
         return float3(0, 0, 20);
       },
       true, "Earlier"},
      {"a floor under two boxes: a click on the left box",
       [](EditorViewTest& t) {
         FloorUnderTwoBoxes(t);
         return float3(-6, -8, 30);
       },
       true, "Left"},
      {"a floor under two boxes: a click on the right box",
       [](EditorViewTest& t) {
         FloorUnderTwoBoxes(t);
         return float3(6, -7, 29);
       },
       true, "Right"},
      {"a floor under two boxes: a click on bare floor",
       [](EditorViewTest& t) {
         FloorUnderTwoBoxes(t);
         return float3(0, -9.5f, 50);
       },
       true, "Floor"},
      {"the eye on a floor's top face: the box ahead, not the floor at distance 0",
       [](EditorViewTest& t) {
         FloorUnderTheEye(t);
         return float3(3, 2, 20);
       },
       true, "Ahead"},
      {"the eye on a floor's top face: a click below the horizon keeps the selection",
       [](EditorViewTest& t) {
         FloorUnderTheEye(t);
         Editor::SelectObject(t.m_engine->GetGameSpaces()[0]->FindObjectByName("Ahead"));
         return float3(-8, -6, 20);
       },
       true, "Ahead"},
      {"the eye inside a box: the box around it is passed over",
       [](EditorViewTest& t) {
         GameSpace* s = t.Space("A");
         t.Box(s, "Around", float3(0, 0, 0), float3(1, 1, 1));
         t.Box(s, "Beyond", float3(0, 0, 20), float3(2, 2, 2));
         return float3(0, 0, 20);
       },
       true, "Beyond"},
      {"a click on nothing keeps the selection",
       [](EditorViewTest& t) {
         GameSpace* s = t.Space("A");
         Editor::SelectObject(t.Box(s, "Kept", float3(0, 0, 20), float3(2, 2, 2)));
         return float3(15, 8, 20);
       },
       true, "Kept"},
      {"an object without a Transform is passed over",
       [](EditorViewTest& t) {
         GameSpace* s = t.Space("A");
         t.Box(s, "NoTransform", float3(), float3(), quaternion(), false);
         t.Box(s, "Boxed", float3(0, 0, 20), float3(2, 2, 2));
         return float3(0, 0, 20);
       },
       true, "Boxed"},
      {"an object marked dead is passed over",
       [](EditorViewTest& t) {
         GameSpace* s = t.Space("A");
         t.Box(s, "Dead", float3(0, 0, 20), float3(2, 2, 2))->Destroy();
         t.Box(s, "Alive", float3(0, 0, 20), float3(2, 2, 2));
         return float3(0, 0, 20);
       },
       true, "Alive"},
      {"a box turned a quarter is hit in its own frame",
       [](EditorViewTest& t) {
         GameSpace* s = t.Space("A");
         // 10 long along z before the turn, along x after it.
         t.Box(s, "Turned", float3(0, 0, 20), float3(1, 1, 10), quaternion(float3(0, 1, 0), 1.5707964f));
         return float3(4, 0, 20);
       },
       true, "Turned"},
      {"the same box unturned is missed there",
       [](EditorViewTest& t) {
         t.Box(t.Space("A"), "Straight", float3(0, 0, 20), float3(1, 1, 10));
         return float3(4, 0, 20);
       },
       true, "(none)"},
      {"the button held from before is no click",
       [](EditorViewTest& t) {
         t.Box(t.Space("A"), "Target", float3(0, 0, 20), float3(2, 2, 2));
         return float3(0, 0, 20);
       },
       false, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor::ClearSelection();
    const float3 at = c.build(*this);
    if (c.pressed) {
      ClickAt(at);
    } else {
      MouseFrame m;
      m.at = ToPixel(Active(), at);
      m.leftHeld = true;
      SetMouse(m);
      m_editor->PickObject();
    }
    EXPECT_EQ(Selected(), c.selected);
    ReleaseMouse();
    const std::vector<GameSpace*> spaces = m_engine->GetGameSpaces();
    for (GameSpace* space : spaces) m_engine->QueueSpaceForRemoval(space);
    m_engine->RemoveQueuedSpaces();
  }
}

TEST_F(EditorViewTest, TheSelectionBoxIsTheBoxPickingTests) {
  GameSpace* space = Space("A");
  Core::GameObject* object =
      Box(space, "Crate", float3(2, 1, 20), float3(2, 4, 6), quaternion(float3(0, 1, 0), 0.5f));
  ClickAt(float3(2, 1, 20));
  ASSERT_EQ(Selected(), "Crate");
  m_scene->lines.Clear();
  m_editor->DrawSelectionBox(Editor::SelectedObject());
  ASSERT_EQ(m_scene->lines.GetLineCount(), 24u);  // twelve edges
  // Every corner, taken back into the box's frame, sits on the picked box.
  auto* transform = object->GetComponent<Core::Transform>(EComponent::Transform);
  matrix4 rotation;
  transform->GetRotationMatrix(rotation);
  for (uint32_t i = 0; i < m_scene->lines.GetLineCount(); ++i) {
    const LineVertex& v = m_scene->lines.GetVertices()[i];
    EXPECT_EQ(v.colour.x, 1.0f);
    EXPECT_EQ(v.colour.w, 1.0f);
    float4 local;
    Physics::WorldToLocalPoint(local, rotation, *transform->GetTranslation(), float4(Xyz(v.position), 0.0f));
    EXPECT_NEAR(std::fabs(local.x), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(local.y), 2.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(local.z), 3.0f, 1e-4f);
  }
  // Nothing to outline without a Transform.
  m_scene->lines.Clear();
  m_editor->DrawSelectionBox(Box(space, "Bare", float3(), float3(), quaternion(), false));
  EXPECT_EQ(m_scene->lines.GetLineCount(), 0u);
}

TEST_F(EditorViewTest, TheMouseTurnsMovesAndStraightensTheActiveCamera) {
  struct Case {
    const char* name;
    MouseFrame mouse;
    // What the camera does, applied to a copy of it.
    void (*expected)(Camera& c);
  };
  const Case cases[] = {
      {"left held: yaw by dx/1000, then pitch by dy/1000", [] { MouseFrame m; m.leftHeld = true; m.delta = float2(30, -20); return m; }(),
       [](Camera& c) {
         c.Yaw(0.03f);
         c.Pitch(-0.02f);
       }},
      {"right held: right by dx*10, up by dy*10", [] { MouseFrame m; m.rightHeld = true; m.delta = float2(3, 4); return m; }(),
       [](Camera& c) {
         c.MoveRight(30.0f);
         c.MoveUp(40.0f);
       }},
      {"both held: turn, then move", [] { MouseFrame m; m.leftHeld = m.rightHeld = true; m.delta = float2(-7, 5); return m; }(),
       [](Camera& c) {
         c.Yaw(-0.007f);
         c.Pitch(0.005f);
         c.MoveRight(-70.0f);
         c.MoveUp(50.0f);
       }},
      {"middle pressed: orientation reset", [] { MouseFrame m; m.middlePressed = true; m.delta = float2(9, 9); return m; }(),
       [](Camera& c) { c.ResetOrientation(); }},
      {"left pressed in this frame: not held yet", [] { MouseFrame m; m.leftPressed = true; m.delta = float2(40, 40); return m; }(),
       [](Camera&) {}},
      {"no button: nothing", [] { MouseFrame m; m.delta = float2(100, 50); return m; }(), [](Camera&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera& camera = Active();
    camera.ResetOrientation();
    camera.Yaw(0.4f);  // a turned camera, so a reset shows
    camera.SetPositionNoUpdate(float3(1, 2, 3));
    Camera expected = camera;
    c.expected(expected);
    SetMouse(c.mouse);
    m_editor->UpdateCamera();
    for (int row = 0; row < 3; ++row)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(camera.GetRow(row)[k], expected.GetRow(row)[k], 1e-6f) << row;
    EXPECT_NEAR(camera.GetPosition().x, expected.GetPosition().x, 1e-4f);
    EXPECT_NEAR(camera.GetPosition().y, expected.GetPosition().y, 1e-4f);
    EXPECT_NEAR(camera.GetPosition().z, expected.GetPosition().z, 1e-4f);
    ReleaseMouse();
  }
}

TEST_F(EditorViewTest, TheLiveEditorAddsACameraOfItsOwnWhenMade) {
  const int before = m_scene->views.GetCameraCount();
  {
    // No window can be made without video; the cameras come anyway.
    Editor::InGameEditor live(nullptr, nullptr);
    EXPECT_EQ(m_scene->views.GetCameraCount(), before + 1);
  }
  EXPECT_EQ(m_scene->views.GetCameraCount(), before + 1);
}

}  // namespace
