// Cameras, viewports and the per-view constants, against the recording
// renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "RecordingRenderer.h"
#include "compat/win32/Win32.h"
#include "graphics/DebugLineBatch.h"
#include "graphics/ViewManager.h"
#include "platform/InputHandler.h"

namespace {

using gputest::RecordingRenderer;

constexpr float kFov = 3.1415927f / 3.0f;  // the game's horizontal field of view

// isfinite is false for NaN as well as for both infinities, so one bad element is enough to fail
// the matrix.
bool AllFinite(const matrix4& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m[r][c])) return false;
  return true;
}

// The game's five cameras over a 1366 x 768 window, and the two constant
// buffers the views upload to.
struct GameViews {
  // A ViewManager starts with one camera, so four more make five, with indices 0 to 4. The two
  // buffers get their own handles, by which a test tells one upload from the other.
  GameViews() {
    for (int i = 0; i < 4; ++i) views.AddCamera();
    views.SetupViewports(int2(1366, 768));
    renderer.CreateConstantBuffer(cameraBuffer, ViewManager::kCameraBufferBytes);
    renderer.CreateConstantBuffer(screenBuffer, ViewManager::kScreenBufferBytes);
  }
  ViewManager views;
  RecordingRenderer renderer;
  Kivo::ResourceHandle cameraBuffer, screenBuffer;
};

// The inner loop starts at i + 1, so the pairs 0-1, 0-2 and 1-2 are tested once each. Unit length
// and zero dot products together mean the rows neither scale nor skew what they transform.
void ExpectOrthonormal(const Camera& camera) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(camera.GetRow(i).Length(), 1.0f, 1e-5f) << "row " << i;
    for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(camera.GetRow(i).Dot(camera.GetRow(j)), 0.0f, 1e-5f);
  }
}

TEST(Camera, DefaultLooksAlongZWithUpY) {
  Camera camera;
  matrix4 expected;
  expected.SetIdentity();
  // The camera faces +Z while view space looks along -Z, hence the one negated axis; at the origin
  // there is no translation.
  expected[2][2] = -1.0f;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(camera.GetView()[r][c], expected[r][c]) << r << "," << c;
  EXPECT_EQ(camera.GetAspectRatio(), 0.0f);  // height 0: no 0/0
  // One test covers three numbers: a NaN or an infinity in any of them keeps the sum from being
  // finite.
  for (const float3& corner : camera.GetFrustum().corners) EXPECT_TRUE(std::isfinite(corner.x + corner.y + corner.z));
}

TEST(Camera, Operations) {
  // SetPositionNoUpdate leaves view and frustum until the next refresh.
  Camera moved;
  // A copy, not a reference, or the comparison after the move would be of the matrix with itself.
  const matrix4 before = moved.GetView();
  const float3 cornerBefore = moved.GetFrustum().corners[0];
  moved.SetPositionNoUpdate(float3(1, 2, 3));
  EXPECT_EQ(0, std::memcmp(&before, &moved.GetView(), sizeof(matrix4)));
  EXPECT_EQ(cornerBefore.x, moved.GetFrustum().corners[0].x);
  moved.UpdateView();
  // The translation in row 3 is minus the position along the view's axes. The third axis is
  // negated, so the place (1, 2, 3) gives -1, -2 and +3.
  EXPECT_EQ(moved.GetView()[3][0], -1.0f);
  EXPECT_EQ(moved.GetView()[3][1], -2.0f);
  EXPECT_EQ(moved.GetView()[3][2], 3.0f);

  // Turning keeps the rows orthonormal.
  Camera turning;
  // The turns add up to 2.5 radians of pitch and -6.5 of yaw, enough steps for rounding errors to
  // show if the rows were not kept orthonormal.
  for (int i = 0; i < 50; ++i) {
    turning.Pitch(0.05f);
    turning.Yaw(-0.13f);
  }
  ExpectOrthonormal(turning);
  // GetForward is compared with row 2 after the sync; a dot product of 1 between unit vectors
  // means they point the same way.
  turning.SyncAxes();
  EXPECT_NEAR(turning.GetForward().Dot(turning.GetRow(2)), 1.0f, 1e-5f);

  // Moves follow the rows.
  Camera walker;
  // Facing +X from the origin, 2 forward ends up in x and 1 up in y. There is no SyncAxes in
  // between, so the moves must take effect from the new look direction by themselves.
  walker.SetLookDirection(float4(1, 0, 0, 0));
  walker.MoveForward(2.0f);
  walker.MoveUp(1.0f);
  EXPECT_NEAR(walker.GetPosition().x, 2.0f, 1e-6f);
  EXPECT_NEAR(walker.GetPosition().y, 1.0f, 1e-6f);
}

// What cannot place a camera leaves it where it was, looking where it
// looked: a view made from a zero or non-finite axis shows nothing at all.
TEST(Camera, APlaceOrDirectionThatIsNoneIsIgnored) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* name;
    float4 position;
    float4 direction;
  };
  // A row spoils either the place or the direction and leaves the other usable, so the test also
  // sees that the good half is still applied. Straight up and down are refused because a direction
  // along the up axis leaves no sideways axis to derive; -4 shows that this does not depend on
  // unit length.
  const Case cases[] = {
      {"no direction", float4(1, 2, 3, 0), float4(0, 0, 0, 0)},
      {"straight up", float4(1, 2, 3, 0), float4(0, 1, 0, 0)},
      {"straight down", float4(1, 2, 3, 0), float4(0, -4, 0, 0)},
      {"a direction that is not a number", float4(1, 2, 3, 0), float4(nan, 0, 1, 0)},
      {"an infinite direction", float4(1, 2, 3, 0), float4(inf, 0, 1, 0)},
      {"a place that is not a number", float4(nan, 2, 3, 0), float4(1, 0, 0, 0)},
      {"an infinite place", float4(1, -inf, 3, 0), float4(1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera;
    // A pose unlike the default one, so that keeping it can be told from falling back to a fresh
    // camera. The sync comes before the axes are copied, so they are settled when compared later.
    camera.SetPosition(float4(4, 5, 6, 0));
    camera.SetLookDirection(float4(0, 0.5f, 1, 0));
    camera.SyncAxes();
    const float3 position = camera.GetPosition();
    const float4 forward = camera.GetForward(), up = camera.GetUp(), right = camera.GetRow(0);
    const bool placeIsSound = std::isfinite(c.position.x + c.position.y + c.position.z);
    camera.SetPosition(c.position);
    // The same place goes through both setters, so a bad one has to be refused by each of them.
    camera.SetPositionNoUpdate(float3(c.position.x, c.position.y, c.position.z));
    camera.SetLookDirection(c.direction);
    camera.SyncAxes();
    const float3 now = camera.GetPosition();
    if (placeIsSound) {
      EXPECT_EQ(now.x, c.position.x);
    } else {
      EXPECT_EQ(now.x, position.x);
      EXPECT_EQ(now.y, position.y);
      EXPECT_EQ(now.z, position.z);
    }
    // This relies on the table: the usable direction is (1, 0, 0), and the x of the others is 0,
    // NaN or infinite. A new row with another good direction needs a different test here.
    const bool directionIsSound = c.direction.x == 1.0f;
    EXPECT_EQ(camera.GetForward().x, directionIsSound ? 1.0f : forward.x);
    // The starting direction has x = 0, as do the zero and vertical ones, so x alone could not
    // show a change; y, the up axis and the right axis do.
    if (!directionIsSound) {
      EXPECT_EQ(camera.GetForward().y, forward.y);
      EXPECT_EQ(camera.GetUp().y, up.y);
      EXPECT_EQ(camera.GetRow(0).x, right.x);
    }
    // Holds for each row, whether its direction was taken or refused.
    ExpectOrthonormal(camera);
    EXPECT_TRUE(AllFinite(camera.GetView()));
  }
}

TEST(ViewManager, ViewportsAndProjections) {
  struct Case {
    int2 window;
    Kivo::Viewport quarters[5];
  };
  // Viewports 0 to 3 are the quarters, left to right and then the second row, and 4 is the whole
  // window. For 1366 x 768 a quarter is 683 x 384.
  const Case cases[] = {
      {int2(1366, 768),
       {{0, 0, int2(683, 384), 0, 1}, {683, 0, int2(683, 384), 0, 1}, {0, 384, int2(683, 384), 0, 1},
        {683, 384, int2(683, 384), 0, 1}, {0, 0, int2(1366, 768), 0, 1}}},
      {int2(320, 180),
       {{0, 0, int2(160, 90), 0, 1}, {160, 0, int2(160, 90), 0, 1}, {0, 90, int2(160, 90), 0, 1},
        {160, 90, int2(160, 90), 0, 1}, {0, 0, int2(320, 180), 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.x);
    ViewManager views;
    for (int i = 0; i < 4; ++i) views.AddCamera();
    views.SetupViewports(c.window);
    for (int i = 0; i < ViewManager::kViewportCount; ++i) {
      const Kivo::Viewport& v = views.GetViewport(i);
      EXPECT_EQ(v.x, c.quarters[i].x) << i;
      EXPECT_EQ(v.y, c.quarters[i].y) << i;
      EXPECT_EQ(v.size.x, c.quarters[i].size.x) << i;
      EXPECT_EQ(v.size.y, c.quarters[i].size.y) << i;
      EXPECT_EQ(v.minDepth, 0.0f);
      EXPECT_EQ(v.maxDepth, 1.0f);
    }
    RecordingRenderer renderer;
    views.UpdateCameras(renderer, nullptr, kFov, false);
    // Halving both sides keeps the ratio, so the quarters and the whole window can be checked
    // against the same projection.
    const float aspect = static_cast<float>(c.window.x) / static_cast<float>(c.window.y);
    for (int i = 0; i < views.GetCameraCount(); ++i) {
      const matrix4& p = views.GetCamera(i)->GetProjection();
      // 1.7320508 is 1 / tan(30 degrees), half the horizontal angle. The vertical term is that
      // times the aspect: 1.7320508 x 1366 / 768 is about 3.0807.
      EXPECT_NEAR(p[0][0], 1.7320508f, 1e-5f);  // the horizontal angle stays pi/3 at any aspect
      EXPECT_NEAR(p[1][1], 1.7320508f * aspect, 1e-4f);
      // With these terms a point at distance d gets the depth 1.00005 x (1 - 1 / d): 0 at d = 1
      // and about 0.993 at d = 150. The far plane of 150 checked below is therefore not where the
      // depth reaches 1.
      EXPECT_NEAR(p[2][2], -1.00005f, 1e-6f);
      EXPECT_NEAR(p[3][2], -1.00005f, 1e-6f);
      EXPECT_EQ(p[2][3], -1.0f);
      EXPECT_EQ(p[3][3], 0.0f);
      EXPECT_EQ(views.GetCamera(i)->GetFarPlane(), 150.0f);
      EXPECT_FLOAT_EQ(views.GetCamera(i)->GetFieldOfView(), kFov);
    }
    // Undoes the projection: its vertical term is 1 / tan(half the angle), so for 3.0807 the angle
    // is 2 x atan(0.3246), about 0.6277.
    const float verticalFov = 2.0f * std::atan(1.0f / views.GetCamera(0)->GetProjection()[1][1]);
    EXPECT_NEAR(verticalFov, c.window.x == 1366 ? 0.627742f : 0.628029f, 1e-5f);
    // The renderer's viewport is the whole window; the screen matrix 2/w, 2/h.
    const auto set = renderer.CallsNamed("SetViewport");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].values, (std::vector<int64_t>{0, 0, c.window.x, c.window.y}));
    EXPECT_NEAR(views.GetScreenMatrix()[0][0], 2.0f / static_cast<float>(c.window.x), 1e-7f);
    EXPECT_NEAR(views.GetScreenMatrix()[1][1], 2.0f / static_cast<float>(c.window.y), 1e-7f);
  }
}

TEST(ViewManager, ZeroSizedWindowsGiveFiniteMatrices) {
  // One side zero, then the other, then both: the aspect ratio and 2 / w or 2 / h would otherwise
  // divide by zero.
  const int2 windows[] = {int2(1366, 0), int2(0, 768), int2(0, 0)};
  for (const int2& w : windows) {
    SCOPED_TRACE(std::to_string(w.x) + "x" + std::to_string(w.y));
    ViewManager views;
    views.SetupViewports(w);
    RecordingRenderer renderer;
    views.UpdateCameras(renderer, nullptr, kFov, false);
    EXPECT_TRUE(AllFinite(views.GetCamera(0)->GetProjection()));
    EXPECT_TRUE(AllFinite(views.GetScreenMatrix()));
    EXPECT_TRUE(std::isfinite(views.GetCamera(0)->GetAspectRatio()));
    for (const float4& plane : views.GetCamera(0)->GetFrustum().planes)
      EXPECT_TRUE(std::isfinite(plane.x + plane.y + plane.z + plane.w));
    // The whole-window viewport keeps at least one pixel a side even when the window has none.
    EXPECT_GE(views.GetViewport(4).size.x, 1);
    EXPECT_GE(views.GetViewport(4).size.y, 1);
  }
}

TEST(ViewManager, CameraConstantsAndIndices) {
  GameViews game;
  ViewManager& views = game.views;
  RecordingRenderer& renderer = game.renderer;
  const Kivo::ResourceHandle cameraBuffer = game.cameraBuffer, screenBuffer = game.screenBuffer;
  views.GetCamera(2)->SetPosition(float4(3, 4, 5, 0));
  views.GetCamera(2)->SetLookDirection(float4(1, 0, 1, 0));
  views.UpdateCameras(renderer, nullptr, kFov, false);
  // Drops the calls made while updating, so the counts below are of SetCameraConstants alone.
  renderer.ClearCalls();

  float3 eye;
  views.SetCameraConstants(2, renderer, cameraBuffer, screenBuffer, &eye);
  const auto updates = renderer.CallsNamed("UpdateResource");
  // The screen constants go up first, then the camera's; the indices below depend on that order.
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].handle, screenBuffer);
  // A matrix is 16 floats, 64 bytes. The screen buffer has 8 bytes after its matrix, which are not
  // compared here; the camera buffer is five matrices, 5 x 64 = 320.
  ASSERT_EQ(updates[0].bytes.size(), 72u);
  EXPECT_EQ(0, std::memcmp(updates[0].bytes.data(), &views.GetScreenMatrix(), sizeof(matrix4)));
  EXPECT_EQ(updates[1].handle, cameraBuffer);
  ASSERT_EQ(updates[1].bytes.size(), 320u);
  // The view is computed afresh from the camera's position and axes, not
  // taken from its last refresh (the look direction above came after it).
  const Camera& camera = *views.GetCamera(2);
  matrix4 view;
  camera.ComputeViewMatrix(view);
  // Makes sure that the stored view really differs from the fresh one; if they were equal, the
  // comparison below could not tell which was uploaded.
  EXPECT_NE(0, std::memcmp(&view, &camera.GetView(), sizeof view));
  const matrix4 expected[5] = {view, view, camera.GetProjection(), camera.GetProjection(),
                               camera.GetProjection() * view};
  EXPECT_EQ(0, std::memcmp(updates[1].bytes.data(), expected, 320));
  EXPECT_EQ(eye.x, 3.0f);
  EXPECT_EQ(eye.y, 4.0f);
  EXPECT_EQ(eye.z, 5.0f);

  // Indices outside [0, count): null, and nothing uploaded.
  renderer.ClearCalls();
  // With five cameras, 5 is the first index past the end.
  for (int bad : {-1, 5, 1000}) {
    EXPECT_EQ(views.GetCamera(bad), nullptr);
    views.SetCameraConstants(bad, renderer, cameraBuffer, screenBuffer, &eye);
  }
  EXPECT_EQ(renderer.Calls().size(), 0u);

  // Cameras keep their addresses when more are added (the editor adds one).
  Camera* first = views.GetCamera(0);
  // Callers hold Camera pointers, so the storage must not move its elements as it grows; a hundred
  // more would force a plain growing array to do so.
  Camera* fourth = views.GetCamera(4);
  for (int i = 0; i < 100; ++i) views.AddCamera();
  EXPECT_EQ(views.GetCamera(0), first);
  EXPECT_EQ(views.GetCamera(4), fourth);
  // AddCamera returns the new camera's index: 5 + 100 cameras hold 0 to 104, so the next is 105.
  EXPECT_EQ(views.AddCamera(), 105);
}

// Every camera, not only the active one, turns its up axis with its look
// direction: posed alike at any pitch, cameras 0-3 upload the same matrices
// and the point along the aim lands in the middle of each view.
TEST(ViewManager, EveryCameraTiltsWithItsAim) {
  const float kDegrees = 3.1415927f / 180.0f;
  for (float pitch : {-30.0f, -10.0f, 10.0f, 30.0f}) {
    SCOPED_TRACE(pitch);
    GameViews game;
    ViewManager& views = game.views;
    RecordingRenderer& renderer = game.renderer;
    // As a player places its camera: a place, then the aim, no sync.
    const float yaw = 40.0f * kDegrees, p = pitch * kDegrees;
    // A unit vector from yaw and pitch: at 40 and 30 degrees it is about (0.557, 0.5, 0.663). The
    // point 10 units along it is used as the target below.
    const float4 aim(std::cos(p) * std::sin(yaw), std::sin(p), std::cos(p) * std::cos(yaw), 0.0f);
    const float4 eye(3, 2, -7, 0);
    for (int i = 0; i < 4; ++i) {
      views.GetCamera(i)->SetPosition(eye);
      views.GetCamera(i)->SetLookDirection(aim);
    }
    views.UpdateCameras(renderer, nullptr, kFov, false);
    std::vector<uint8_t> first;
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      renderer.ClearCalls();
      views.SetCameraConstants(i, renderer, game.cameraBuffer, game.screenBuffer, nullptr);
      const auto updates = renderer.CallsNamed("UpdateResource");
      ASSERT_EQ(updates.size(), 2u);
      const std::vector<uint8_t>& image = updates[1].bytes;
      ASSERT_EQ(image.size(), 320u);
      matrix4 view, projection;
      // The image holds the view twice before the projection, so the projection starts at 2 x 64 =
      // 128 bytes. The bytes are copied out because the vector holds no matrix4 objects to refer
      // to.
      std::memcpy(&view, image.data(), sizeof view);
      std::memcpy(&projection, image.data() + 2 * sizeof(matrix4), sizeof projection);
      // Laid out for row vectors: clip = p x view x projection.
      const float4 target = eye + aim * 10.0f;
      // The product here is matrix times column vector, so both matrices are transposed and
      // applied in reverse order. After the division by w, the middle of a view is (0, 0).
      const float4 clip =
          projection.GetTransposed() * (view.GetTransposed() * float4(target.x, target.y, target.z, 1.0f));
      EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-4f);
      EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-4f);
      // Camera 0's bytes are the reference; an exact comparison is fair because the cameras were
      // given identical numbers.
      if (i == 0)
        first = image;
      else
        EXPECT_TRUE(image == first) << "camera " << i << " uploads other matrices than camera 0";
    }
  }
}

TEST(ViewManager, ActiveCameraAndFreeCameraKeys) {
  using Input::InputHandler;
  // The key state is shared by the whole process, so the keys of the case before are released
  // first. UpdateKeyboard comes after the keys are set, or the update would not see them.
  auto hold = [](std::initializer_list<int> keys) {
    for (int k = 0; k < 256; ++k) InputHandler::SetKey(k, false);
    for (int k : keys) InputHandler::SetKey(k, true);
    InputHandler::UpdateKeyboard();  // held: down now and in the frame before
  };
  struct Case {
    const char* name;
    bool freeKeys;
    std::initializer_list<int> keys;
    int active;
    float3 position;
  };
  // Number n picks camera n - 1. In the last row 3 is set after 5 and camera 4 still wins, so the
  // highest number counts and not the order of pressing. A default camera faces +Z, so W adds 1 to
  // z, while D and Q add 1 to x and y.
  const Case cases[] = {
      {"keys do nothing without the free camera", false, {'2', 'W'}, 0, float3(0, 0, 0)},
      {"2 picks camera 1, W moves camera 0 forward", true, {'2', 'W'}, 1, float3(0, 0, 1)},
      {"D and Q move right and up", true, {'D', 'Q'}, 0, float3(1, 1, 0)},
      {"the last held number wins", true, {'5', '3'}, 4, float3(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewManager views;
    for (int i = 0; i < 4; ++i) views.AddCamera();
    DebugLineBatch lines(8);
    hold(c.keys);
    views.UpdateActiveCamera(0, &lines, c.freeKeys);
    EXPECT_EQ(views.GetActiveCameraIndex(), c.active);
    // Read from camera 0 in each case, even where another one has become active: picking camera 1
    // does not redirect the same update's movement.
    const float3 p = views.GetCamera(0)->GetPosition();
    EXPECT_EQ(p.x, c.position.x);
    EXPECT_EQ(p.y, c.position.y);
    EXPECT_EQ(p.z, c.position.z);
  }
  // Releases the keys, so that tests run later in this process do not find them held.
  hold({});
}

}  // namespace
