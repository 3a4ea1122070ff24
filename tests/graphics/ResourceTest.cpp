// Resource tables: hand-out order, rebuild in place, texture contents,
// map/update rules, buffer sizes, image files and handle edge cases.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>

#include "GpuFixture.h"
#include "TestSupport.h"

using namespace gputest;
using Kivo::ResourceHandle;

namespace {

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cwd = std::make_unique<TestSupport::ScopedCwd>(m_dir.Path());
    r = MakeRenderer();
  }
  std::vector<uint8_t> BufferBytes(const ResourceHandle& h, std::deque<Kivo::BufferRecord>& table) {
    const auto& buffer = table[h.index].buffer;
    std::vector<uint8_t> bytes(buffer->Desc().byteWidth);
    glGetNamedBufferSubData(buffer->Name(), 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    return bytes;
  }
  TestSupport::TempDir m_dir;
  std::unique_ptr<TestSupport::ScopedCwd> m_cwd;
  std::unique_ptr<Kivo::KivoDX11> r;
};

TEST(ResourceHandleTest, ValidityAndEquality) {
  EXPECT_FALSE(ResourceHandle().IsValid());
  EXPECT_TRUE(ResourceHandle(0, 0).IsValid());
  EXPECT_FALSE(ResourceHandle(-1, 5).IsValid());
  EXPECT_FALSE(ResourceHandle(5, -1).IsValid());
  EXPECT_EQ(ResourceHandle::Invalid(), ResourceHandle());
  EXPECT_NE(ResourceHandle(2, 1), ResourceHandle(2, 2));
}

TEST_F(ResourceTest, LowestFreeIndexFirstAndRebuildInPlace) {
  const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  ResourceHandle a, b, c, d, e;
  for (ResourceHandle* h : {&a, &b, &c}) r->CreateTexture(*h, red, int2(1, 1), Kivo::R8G8B8A8_UNORM);
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(b.index, 1);
  EXPECT_EQ(c.index, 2);
  r->ReleaseResource(b);
  EXPECT_EQ(b, ResourceHandle());
  r->CreateTexture(d, red, int2(1, 1), Kivo::R8G8B8A8_UNORM);
  r->CreateTexture(e, red, int2(1, 1), Kivo::R8G8B8A8_UNORM);
  EXPECT_EQ(d, ResourceHandle(Kivo::Texture, 1));
  EXPECT_EQ(e, ResourceHandle(Kivo::Texture, 3));

  ResourceHandle kept = a;
  r->CreateTexture(a, green, int2(1, 1), Kivo::R8G8B8A8_UNORM);
  EXPECT_EQ(a, kept);
  EXPECT_EQ(PixelAt(ReadRgba8(TextureName(*r, a), 1, 1), 1, 0, 0), (Rgba{0, 255, 0, 255}));

  // Releasing anything, valid or not, leaves the handle invalid.
  ResourceHandle back = r->GetBackBuffer(), junk(4, 7);
  r->ReleaseResource(back);
  r->ReleaseResource(junk);
  EXPECT_EQ(back, ResourceHandle());
  EXPECT_EQ(junk, ResourceHandle());
  EXPECT_TRUE(r->State().m_pBackBufferView);
}

TEST_F(ResourceTest, TexturePixelsMapAndSizes) {
  // Two packed rows of three RGBA texels.
  std::vector<uint8_t> pixels(24);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 10);
  ResourceHandle t;
  r->CreateTexture(t, pixels.data(), int2(3, 2), Kivo::R8G8B8A8_UNORM);
  EXPECT_EQ(ReadRgba8(TextureName(*r, t), 3, 2), pixels);
  EXPECT_EQ(r->GetTextureSize(t)->x, 3);
  EXPECT_EQ(r->GetTextureSize(t)->y, 2);

  uint32_t pitch = 0;
  auto* mapped = static_cast<uint8_t*>(r->MapTexture(t, &pitch));
  ASSERT_NE(mapped, nullptr);
  EXPECT_GE(pitch, 12u);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 12; ++i) mapped[y * pitch + i] = static_cast<uint8_t>(200 - y * 12 - i);
  r->Unmap(t);
  auto back = ReadRgba8(TextureName(*r, t), 3, 2);
  EXPECT_EQ(back[0], 200);
  EXPECT_EQ(back[23], 200 - 12 - 11);

  // Oversized updates are clipped to the texture's memory.
  std::vector<uint8_t> big(4096, 7);
  r->UpdateResource(t, big.data(), static_cast<uint32_t>(big.size()));
  EXPECT_EQ(ReadRgba8(TextureName(*r, t), 3, 2), std::vector<uint8_t>(24, 7));

  // Failed creations hand out an empty record; sizes of other handles are zero.
  ResourceHandle bad;
  r->CreateTexture(bad, nullptr, int2(0, 4), Kivo::R8G8B8A8_UNORM);
  EXPECT_TRUE(bad.IsValid());
  EXPECT_FALSE(r->State().m_textures[bad.index].view);
  ResourceHandle badFormat;
  r->CreateTexture(badFormat, nullptr, int2(4, 4), static_cast<Kivo::DataFormat>(9));
  EXPECT_FALSE(r->State().m_textures[badFormat.index].view);
  for (const ResourceHandle& h : {ResourceHandle(), ResourceHandle(Kivo::Texture, 99), ResourceHandle(Kivo::VertexBuffer, 0)})
    EXPECT_EQ(r->GetTextureSize(h)->x, 0);
  r->SetTexture(8, t);  // ignored
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ResourceTest, BufferUpdatesFollowTheirUsage) {
  const std::vector<uint8_t> initial(16, 1), update(16, 9);
  struct Case {
    Kivo::BufferUsage usage;
    bool changes;
  };
  for (const Case& c : {Case{Kivo::Immutable, false}, Case{Kivo::Staging, false}, Case{Kivo::Default, true},
                        Case{Kivo::Dynamic, true}}) {
    ResourceHandle vb;
    r->CreateVertexBuffer(vb, c.usage, 16, initial.data());
    r->UpdateResource(vb, update.data(), 16);
    EXPECT_EQ(BufferBytes(vb, r->State().m_vertexBuffers), c.changes ? update : initial) << c.usage;
  }
  // More bytes than the buffer holds: only the buffer's size is copied.
  std::vector<uint8_t> big(64, 5);
  ResourceHandle ib;
  r->CreateIndexBuffer(ib, Kivo::Default, 16, initial.data());
  r->UpdateResource(ib, big.data(), 64);
  EXPECT_EQ(BufferBytes(ib, r->State().m_indexBuffers), std::vector<uint8_t>(16, 5));
  // Fewer bytes: the rest stays.
  r->UpdateResource(ib, update.data(), 4);
  auto bytes = BufferBytes(ib, r->State().m_indexBuffers);
  EXPECT_EQ(bytes[3], 9);
  EXPECT_EQ(bytes[4], 5);

  ResourceHandle cb100, cb64;
  r->CreateConstantBuffer(cb100, 100);
  r->CreateConstantBuffer(cb64, 64);
  EXPECT_EQ(r->State().m_constantBuffers[cb100.index].buffer->Desc().byteWidth, 112u);
  EXPECT_EQ(r->State().m_constantBuffers[cb100.index].bytes, 100u);
  EXPECT_EQ(r->State().m_constantBuffers[cb64.index].buffer->Desc().byteWidth, 64u);
  EXPECT_NE(r->MapBuffer(cb64), nullptr);
  r->Unmap(cb64);
}

TEST_F(ResourceTest, ImageFilesLoadWithSizeCornersAndMips) {
  // 8 x 4: left half red, right half blue; bottom-right texel green.
  std::vector<uint8_t> image(8 * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = &image[(y * 8 + x) * 4];
      p[0] = x < 4 ? 255 : 0;
      p[1] = 0;
      p[2] = x < 4 ? 0 : 255;
      p[3] = 255;
    }
  image[(3 * 8 + 7) * 4 + 1] = 255;
  image[(3 * 8 + 7) * 4 + 2] = 0;
  ASSERT_TRUE(stbi_write_png("a.png", 8, 4, 4, image.data(), 8 * 4));
  // The same halves as a JPG, made once by the project and kept with the tests.
  std::filesystem::copy_file(TestSupport::SourceDir() / "tests/graphics/data/HalvesRedBlue.jpg", "b.jpg");
  TestSupport::WriteFile(m_dir.Path() / "corrupt.png", "\x89PNG\r\n\x1a\nnot really");

  ResourceHandle png, jpg, missing, corrupt;
  r->LoadTexture(png, "a.png", true);
  r->LoadTexture(jpg, "b.jpg", false);
  ASSERT_TRUE(png.IsValid());
  ASSERT_TRUE(jpg.IsValid());
  EXPECT_EQ(r->GetTextureSize(png)->x, 8);
  EXPECT_EQ(r->GetTextureSize(png)->y, 4);
  EXPECT_EQ(r->State().m_textures[png.index].view->texture->Levels(), 4u);
  EXPECT_EQ(r->State().m_textures[jpg.index].view->texture->Levels(), 1u);
  auto pixels = ReadRgba8(TextureName(*r, png), 8, 4);
  EXPECT_EQ(PixelAt(pixels, 8, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(pixels, 8, 7, 3), (Rgba{0, 255, 0, 255}));
  auto jpgPixels = ReadRgba8(TextureName(*r, jpg), 8, 4);
  EXPECT_GT(PixelAt(jpgPixels, 8, 0, 0)[0], 200);
  EXPECT_GT(PixelAt(jpgPixels, 8, 7, 3)[2], 200);
  EXPECT_EQ(r->MapTexture(png, nullptr), nullptr);

  r->LoadTexture(missing, "nope.png", true);
  r->LoadTexture(corrupt, "corrupt.png", true);
  EXPECT_FALSE(missing.IsValid());
  EXPECT_FALSE(corrupt.IsValid());
  std::string bytes = TestSupport::ReadFile(m_dir.Path() / "a.png");
  ResourceHandle fromMemory;
  r->LoadTextureFromMemory(fromMemory, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(r->GetTextureSize(fromMemory)->x, 8);
}

TEST_F(ResourceTest, DepthBufferSizeComesFromItsSource) {
  ResourceHandle rt, fromTarget, fromBack, fromInvalid, fromSize, vb;
  r->CreateRenderTarget(rt, Kivo::R32G32B32A32_FLOAT);
  r->GetViewport(rt)->size = int2(32, 16);
  const int2 size(8, 8);
  const uint8_t zero[4] = {0, 0, 0, 0};
  r->CreateVertexBuffer(vb, Kivo::Immutable, 4, zero);
  r->CreateDepthBuffer(fromTarget, rt, &size);
  r->CreateDepthBuffer(fromBack, r->GetBackBuffer(), &size);
  r->CreateDepthBuffer(fromInvalid, ResourceHandle(), &size);
  r->CreateDepthBuffer(fromSize, vb, &size);
  auto& table = r->State().m_depthBuffers;
  EXPECT_EQ(table[fromTarget.index].width, 32);
  EXPECT_EQ(table[fromTarget.index].height, 16);
  EXPECT_EQ(table[fromBack.index].width, kSide);
  EXPECT_EQ(table[fromInvalid.index].width, kSide);
  EXPECT_EQ(table[fromInvalid.index].sizeSource, r->GetBackBuffer());
  EXPECT_EQ(table[fromSize.index].width, 8);
  r->SetDepthBuffer(fromBack);
  r->ReleaseResource(fromBack);
  EXPECT_FALSE(r->State().m_pCurrentDepthView);
}

}  // namespace
