// Debug lines become line-list vertices on the CPU; the 2D batch draws its
// scissored commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Core/types/transform/Transform.h"
#include "RecordingRenderer.h"
#include "graphics/Camera.h"
#include "graphics/internal/CommandBatch2D.h"
#include "graphics/DebugLineBatch.h"

namespace {

using gputest::RecordingRenderer;

const float4 kYellow(1, 1, 0, 1);

// GetLineCount counts vertices, two to a line, so it is the right bound here. Adding the four
// components needs only one test, since a NaN or an infinity in any of them leaves the sum not
// finite.
bool AllFinite(const DebugLineBatch& lines) {
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    const LineVertex& v = lines.GetVertices()[i];
    if (!std::isfinite(v.position.x + v.position.y + v.position.z + v.position.w)) return false;
  }
  return true;
}

TEST(DebugLineBatch, BoxCornersInPairOrder) {
  DebugLineBatch lines(100);
  Core::Transform transform;
  // The vector is the full size of the box: 2, 4, 6 puts the corners at plus and minus 1, 2, 3.
  lines.AddBox(float3(2, 4, 6), &transform, kYellow);
  ASSERT_EQ(lines.GetLineCount(), 24u);
  const float3 c[8] = {{1, 2, 3}, {1, 2, -3}, {-1, 2, 3}, {-1, 2, -3}, {1, -2, 3}, {1, -2, -3}, {-1, -2, 3}, {-1, -2, -3}};
  // Indices into c, two per edge: the four edges of the top face (y = 2), the four of the bottom,
  // then the four uprights. The order itself is under test, not just the set of edges.
  const int pairs[24] = {0, 1, 1, 3, 2, 3, 2, 0, 4, 5, 5, 7, 6, 7, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7};
  for (int i = 0; i < 24; ++i) {
    const LineVertex& v = lines.GetVertices()[i];
    EXPECT_NEAR(v.position.x, c[pairs[i]].x, 1e-6f) << i;
    EXPECT_NEAR(v.position.y, c[pairs[i]].y, 1e-6f) << i;
    EXPECT_NEAR(v.position.z, c[pairs[i]].z, 1e-6f) << i;
    EXPECT_EQ(v.position.w, 1.0f);
    EXPECT_EQ(v.colour.y, 1.0f);
    EXPECT_EQ(v.colour.z, 0.0f);
  }
  // Moved and turned a quarter about y: (1, 2, 3) goes to (3, 2, -1) + t.
  Core::Transform turned;
  turned.m_position.translation = float4(10, 0, 0, 1);
  turned.m_position.rotation = quaternion(float3(0, 1, 0), 3.1415927f / 2);
  // Empties the batch first, so that the turned box starts at vertex 0 again.
  lines.Clear();
  lines.AddBox(float3(2, 4, 6), &turned, kYellow);
  EXPECT_NEAR(lines.GetVertices()[0].position.x, 13.0f, 1e-5f);
  EXPECT_NEAR(lines.GetVertices()[0].position.z, -1.0f, 1e-5f);
  // No transform: nothing.
  lines.Clear();
  lines.AddBox(float3(1, 1, 1), nullptr, kYellow);
  EXPECT_EQ(lines.GetLineCount(), 0u);
}

TEST(DebugLineBatch, ShapeVertexCounts) {
  Camera outside;
  outside.SetPosition(float4(0, 0, -20, 0));
  Camera inside;  // at the origin, inside every sphere below
  // The camera is borrowed and may be null, which counts as having no outline to draw. The count
  // is in vertices.
  struct Case {
    const char* name;
    Camera* camera;
    std::function<void(DebugLineBatch&)> add;
    uint32_t count;
  };
  // A circle is 40 segments, so 80 vertices. A sphere has three circles' worth, 240, and a fourth
  // as its outline when the camera is outside: 320. The capsule's two counts also differ by 80.
  // The camera at distance exactly 2 from a sphere of radius 2 tests the border, which counts as
  // inside.
  const Case cases[] = {
      {"circle", &outside, [](DebugLineBatch& l) { l.AddCircle(float3(1, 2, 3), float3(0, 1, 0), 2, kYellow); }, 80},
      {"circle about y", &outside, [](DebugLineBatch& l) { l.AddCircle(float3(), float3(0, 1, 0), 1, kYellow); }, 80},
      {"half circle", &outside,
       [](DebugLineBatch& l) { l.AddHalfCircle(float3(), float3(1, 0, 0), float3(0, 1, 0), 1, kYellow); }, 40},
      {"sphere, camera outside", &outside, [](DebugLineBatch& l) { l.AddSphere(float3(), 1, kYellow); }, 320},
      {"capsule, camera outside", &outside,
       [](DebugLineBatch& l) { l.AddCapsule(float4(0, 1, 0, 1), float4(0, -1, 0, 1), 0.5f, kYellow); }, 816},
      {"sphere, camera inside: no outline", &inside, [](DebugLineBatch& l) { l.AddSphere(float3(), 1, kYellow); },
       240},
      {"sphere, camera on it: no outline", &inside,
       [](DebugLineBatch& l) { l.AddSphere(float3(0, 0, 2), 2, kYellow); }, 240},
      {"sphere, no camera: no outline", nullptr, [](DebugLineBatch& l) { l.AddSphere(float3(), 1, kYellow); }, 240},
      {"capsule, camera inside", &inside,
       [](DebugLineBatch& l) { l.AddCapsule(float4(0, 0.5f, 0, 1), float4(0, -0.5f, 0, 1), 1, kYellow); }, 736},
      {"capsule with both ends equal", &outside,
       [](DebugLineBatch& l) { l.AddCapsule(float4(1, 1, 1, 1), float4(1, 1, 1, 1), 0.5f, kYellow); }, 816},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Room for 2000 vertices is well above the largest count, 816, so no shape is cut short by the
    // capacity.
    DebugLineBatch lines(2000);
    // Set before the shape is added, because the outline is worked out while adding.
    lines.SetCamera(c.camera);
    c.add(lines);
    EXPECT_EQ(lines.GetLineCount(), c.count);
    // Matters most for the capsule with equal ends, whose axis has length 0, and for the camera on
    // the sphere: a careless normalise or square root there would give NaN with the right count.
    EXPECT_TRUE(AllFinite(lines));
  }
  // The outline seen from outside lies on the sphere's silhouette: every
  // point of it is at the sphere's radius from its centre.
  DebugLineBatch lines(100);
  lines.SetCamera(&outside);
  lines.AddFacingCircle(float3(0, 0, 0), 2.0f, kYellow);
  ASSERT_EQ(lines.GetLineCount(), 80u);
  for (uint32_t i = 0; i < 80; ++i) {
    const float4& p = lines.GetVertices()[i].position;
    // Checks the distance from the centre only, not which way the circle faces.
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 2.0f, 1e-4f);
  }
}

TEST(DebugLineBatch, CapacityFlushAndBind) {
  // Not a multiple of 24, so that the second box runs into the limit part of the way through.
  DebugLineBatch lines(34);
  Core::Transform transform;
  lines.AddBox(float3(1, 1, 1), &transform, kYellow);  // 24 of 34
  lines.AddBox(float3(1, 1, 1), &transform, kYellow);  // only the first 10 fit
  ASSERT_EQ(lines.GetLineCount(), 34u);
  // The 10 vertices kept are the box's first five edges, whole and in order; the rest is dropped
  // and nothing is written past the end.
  EXPECT_EQ(0, std::memcmp(&lines.GetVertices()[24], &lines.GetVertices()[0], 10 * sizeof(LineVertex)));

  RecordingRenderer renderer;
  Camera camera;
  lines.Bind(&renderer, &camera);
  const auto created = renderer.CallsNamed("CreateVertexBuffer");
  ASSERT_EQ(created.size(), 1u);
  // The buffer is made for the full capacity, not the current count, so later flushes can reuse
  // it. A vertex is 32 bytes: two float4, position and colour.
  EXPECT_EQ(created[0].values, (std::vector<int64_t>{Kivo::Dynamic, 34 * 32}));
  EXPECT_TRUE(created[0].bytes.empty());
  // Drops the calls made by Bind, so that the indices below count from the first call of Flush.
  renderer.ClearCalls();
  lines.Flush();
  const auto& calls = renderer.Calls();
  // Upload, bind, draw, and nothing else: the upload has to come first for the draw to see this
  // frame's lines.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "UpdateResource");
  EXPECT_EQ(calls[0].handle, created[0].handle);
  EXPECT_EQ(calls[0].bytes.size(), 34u * 32u);
  EXPECT_EQ(0, std::memcmp(calls[0].bytes.data(), lines.GetVertices(), 34 * 32));
  EXPECT_EQ(calls[1].name, "SetVertexBuffer");
  EXPECT_EQ(calls[1].values[0], 32);
  EXPECT_EQ(calls[2].name, "Draw");
  // Vertex count, then first vertex: the whole batch goes out in one draw.
  EXPECT_EQ(calls[2].values, (std::vector<int64_t>{34, 0}));
  lines.Clear();
  EXPECT_EQ(lines.GetLineCount(), 0u);

  // A new batch holds white vertices at the origin.
  DebugLineBatch fresh(2);
  // Vertex 1 was never added, so this reads the batch's initial contents. The w of 0 differs from
  // the 1 that added vertices carry.
  EXPECT_EQ(fresh.GetVertices()[1].colour.x, 1.0f);
  EXPECT_EQ(fresh.GetVertices()[1].position.w, 0.0f);
}

TEST(CommandBatch2D, DrawsEachCommandInItsRectangle) {
  RecordingRenderer renderer;
  CommandBatch2D batch;
  batch.SetRenderer(&renderer);
  // Made-up handles are enough here, as the recording renderer is only asked which handles it was
  // given.
  batch.m_texture = Kivo::ResourceHandle(Kivo::Texture, 3);
  batch.m_vertexBuffer = Kivo::ResourceHandle(Kivo::VertexBuffer, 1);
  batch.Draw();
  ASSERT_EQ(renderer.Calls().size(), 2u);  // no commands: binds, draws nothing
  EXPECT_EQ(renderer.Calls()[0].name, "SetTexture");
  EXPECT_EQ(renderer.Calls()[0].handle, batch.m_texture);
  EXPECT_EQ(renderer.Calls()[1].name, "SetVertexBuffer");
  // The stride in bytes of a 2D vertex.
  EXPECT_EQ(renderer.Calls()[1].values[0], 36);

  renderer.ClearCalls();
  // Four numbers for the rectangle, then the number of vertices the command draws.
  batch.m_commands = {{0, 0, 10, 10, 6}, {5, 5, 20, 30, 12}};
  batch.Draw();
  const auto scissors = renderer.CallsNamed("SetScissorRects");
  const auto draws = renderer.CallsNamed("Draw");
  ASSERT_EQ(draws.size(), 2u);
  // The second command's rectangle arrives unchanged, after a leading 1.
  EXPECT_EQ(scissors[1].values, (std::vector<int64_t>{1, 5, 5, 20, 30}));
  EXPECT_EQ(draws[0].values, (std::vector<int64_t>{6, 0}));
  // A command holds no start of its own: it begins where the ones before it ended, so the second
  // starts at vertex 6. The order of the commands must therefore match the order of the vertices
  // in the buffer.
  EXPECT_EQ(draws[1].values, (std::vector<int64_t>{12, 6}));
}

}  // namespace
