// Resource tables: hand-out order, rebuild in place, texture contents,
// map/update rules, buffer sizes, image files and handle edge cases.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "GpuFixture.h"
#include "TestSupport.h"

using namespace gputest;
using Kivo::ResourceHandle;

namespace {

// Every fixture test gets its own renderer, made after the working directory has moved to the
// folder of m_dir, so that relative names such as "a.png" resolve there. A test drives the
// renderer through its calls, then looks at the outcome from two sides: the records in the tables
// of State(), found by a handle's index, and the bytes or pixels read back from OpenGL. Members
// are destroyed in reverse order, so the renderer goes before the directory scope and the folder
// goes last. PngHeader and JpegHeader supply files that claim a size without holding the pixels
// for it.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cwd = std::make_unique<TestSupport::ScopedCwd>(m_dir.Path());
    r = MakeRenderer();
  }
  // Reads the whole buffer by its OpenGL name, without binding it. The length comes from the
  // buffer's description, not from the size once asked for. The index is used unchecked, so the
  // handle must be valid and belong to the table passed with it.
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

// Both parts must be zero or more: a -1 in either one makes the handle invalid. (0, 0) is a real
// handle, so a test for zero can't stand in for IsValid().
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
  // Leaves a gap at index 1 while 0 and 2 are in use. The next creation has to fill the gap and
  // the one after it has to take 3. The release also resets b itself, which the caller passed in.
  r->ReleaseResource(b);
  EXPECT_EQ(b, ResourceHandle());
  r->CreateTexture(d, red, int2(1, 1), Kivo::R8G8B8A8_UNORM);
  r->CreateTexture(e, red, int2(1, 1), Kivo::R8G8B8A8_UNORM);
  EXPECT_EQ(d, ResourceHandle(Kivo::Texture, 1));
  EXPECT_EQ(e, ResourceHandle(Kivo::Texture, 3));

  // Creating into a handle that is already valid replaces the contents at the same index, so
  // copies of the handle reach the new texture. The second colour differs from the first, or the
  // old texture would pass the check too.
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
  // Only the local copy of the handle was reset; the renderer's own view of the back buffer has to
  // outlive the release.
  EXPECT_TRUE(r->State().m_pBackBufferView);
}

TEST_F(ResourceTest, TexturePixelsMapAndSizes) {
  // Two packed rows of three RGBA texels.
  std::vector<uint8_t> pixels(24);
  // The values run 0, 10, 20 up to 230, all different and all within a byte, so a swapped channel,
  // texel or row would show.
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
  // Rows are reached through the pitch, which may be more than the 12 bytes that three texels
  // fill. The values fall by one per byte over both rows, from 200 down to 177.
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 12; ++i) mapped[y * pitch + i] = static_cast<uint8_t>(200 - y * 12 - i);
  r->Unmap(t);
  auto back = ReadRgba8(TextureName(*r, t), 3, 2);
  EXPECT_EQ(back[0], 200);
  // The last byte of the second row, y = 1 and i = 11, so 177. It would be wrong if padding
  // between mapped rows had ended up in the texture.
  EXPECT_EQ(back[23], 200 - 12 - 11);

  // Oversized updates are clipped to the texture's memory.
  std::vector<uint8_t> big(4096, 7);
  r->UpdateResource(t, big.data(), static_cast<uint32_t>(big.size()));
  // All source bytes are 7, so this shows that the whole texture was written and nothing about how
  // source rows are laid out.
  EXPECT_EQ(ReadRgba8(TextureName(*r, t), 3, 2), std::vector<uint8_t>(24, 7));

  // Failed creations hand out an empty record; sizes of other handles are zero.
  ResourceHandle bad;
  // A width of 0 can't make a texture, yet the handle comes back valid and points at a record
  // without a view. After CreateTexture, IsValid() therefore doesn't prove that there is a
  // texture; the view does.
  r->CreateTexture(bad, nullptr, int2(0, 4), Kivo::R8G8B8A8_UNORM);
  EXPECT_TRUE(bad.IsValid());
  EXPECT_FALSE(r->State().m_textures[bad.index].view);
  ResourceHandle badFormat;
  r->CreateTexture(badFormat, nullptr, int2(4, 4), static_cast<Kivo::DataFormat>(9));
  EXPECT_FALSE(r->State().m_textures[badFormat.index].view);
  // Three ways to miss: no handle, an index past the table, and a handle of another type. Each
  // must still return a pointer that can be read.
  for (const ResourceHandle& h : {ResourceHandle(), ResourceHandle(Kivo::Texture, 99), ResourceHandle(Kivo::VertexBuffer, 0)})
    EXPECT_EQ(r->GetTextureSize(h)->x, 0);
  r->SetTexture(8, t);  // ignored
  // OpenGL keeps an error until it is read, so this also covers calls made earlier in the test, as
  // far back as the flag was last read.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ResourceTest, BufferUpdatesFollowTheirUsage) {
  const std::vector<uint8_t> initial(16, 1), update(16, 9);
  struct Case {
    Kivo::BufferUsage usage;
    bool changes;
  };
  // The update is exactly as long as the buffer, so the usage alone decides whether the bytes
  // change.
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
  // The buffer held sixteen 5s and four 9s were written, so the border must lie between bytes 3
  // and 4.
  auto bytes = BufferBytes(ib, r->State().m_indexBuffers);
  EXPECT_EQ(bytes[3], 9);
  EXPECT_EQ(bytes[4], 5);

  ResourceHandle cb100, cb64;
  r->CreateConstantBuffer(cb100, 100);
  r->CreateConstantBuffer(cb64, 64);
  // Constant buffers grow to a multiple of 16 bytes, as Direct3D 11 requires: 100 becomes 112,
  // while 64 already fits and stays. The record keeps the 100 asked for beside the real size.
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
  // Marks one corner, texel (7, 3), by turning its blue to green; red is already 0 there. Without
  // the mark, an image loaded upside down would look the same as a correct one.
  image[(3 * 8 + 7) * 4 + 1] = 255;
  image[(3 * 8 + 7) * 4 + 2] = 0;
  ASSERT_TRUE(stbi_write_png("a.png", 8, 4, 4, image.data(), 8 * 4));
  // The same halves as a JPG, made once by the project and kept with the tests.
  std::filesystem::copy_file(TestSupport::SourceDir() / "tests/graphics/data/HalvesRedBlue.jpg", "b.jpg");
  // The signature is right and what follows is not, so this file gets past a look at its first
  // bytes and has to fail in decoding.
  TestSupport::WriteFile(m_dir.Path() / "corrupt.png", "\x89PNG\r\n\x1a\nnot really");

  ResourceHandle png, jpg, missing, corrupt;
  r->LoadTexture(png, "a.png", true);
  r->LoadTexture(jpg, "b.jpg", false);
  ASSERT_TRUE(png.IsValid());
  ASSERT_TRUE(jpg.IsValid());
  EXPECT_EQ(r->GetTextureSize(png)->x, 8);
  EXPECT_EQ(r->GetTextureSize(png)->y, 4);
  // With mips asked for, 8 x 4 halves to 4 x 2, 2 x 1 and 1 x 1, which makes four levels. The JPG
  // is loaded without them and has one.
  EXPECT_EQ(r->State().m_textures[png.index].view->texture->Levels(), 4u);
  EXPECT_EQ(r->State().m_textures[jpg.index].view->texture->Levels(), 1u);
  auto pixels = ReadRgba8(TextureName(*r, png), 8, 4);
  EXPECT_EQ(PixelAt(pixels, 8, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(pixels, 8, 7, 3), (Rgba{0, 255, 0, 255}));
  auto jpgPixels = ReadRgba8(TextureName(*r, jpg), 8, 4);
  // JPEG loses precision, so these are thresholds and not exact colours. This file has no green
  // corner: its bottom-right texel is blue.
  EXPECT_GT(PixelAt(jpgPixels, 8, 0, 0)[0], 200);
  EXPECT_GT(PixelAt(jpgPixels, 8, 7, 3)[2], 200);
  // Unlike the texture built from pixels in the test above, this one can't be mapped. The caller
  // may pass no pitch.
  EXPECT_EQ(r->MapTexture(png, nullptr), nullptr);

  r->LoadTexture(missing, "nope.png", true);
  r->LoadTexture(corrupt, "corrupt.png", true);
  // A failed load leaves the handle invalid, where a failed CreateTexture hands out an empty
  // record.
  EXPECT_FALSE(missing.IsValid());
  EXPECT_FALSE(corrupt.IsValid());
  std::string bytes = TestSupport::ReadFile(m_dir.Path() / "a.png");
  ResourceHandle fromMemory;
  r->LoadTextureFromMemory(fromMemory, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(r->GetTextureSize(fromMemory)->x, 8);
}

// The second argument decides the size. A render target gives its viewport's size, the back buffer
// gives its own, and an invalid handle counts as the back buffer. The explicit size is used for a
// handle of another kind, here a vertex buffer; it is passed in every call to show that the first
// three ignore it.
TEST_F(ResourceTest, DepthBufferSizeComesFromItsSource) {
  ResourceHandle rt, fromTarget, fromBack, fromInvalid, fromSize, vb;
  r->CreateRenderTarget(rt, Kivo::R32G32B32A32_FLOAT);
  // Has to come before the depth buffer is made: the 32 x 16 expected below is taken from this
  // viewport.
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
  // Releasing the depth buffer in use must also clear the current view, or the renderer would go
  // on holding a view whose record is gone.
  EXPECT_FALSE(r->State().m_pCurrentDepthView);
}

// A PNG signature and header chunk for an image of w x h, then `padding`
// bytes that stand for (far too little) pixel data.
std::string PngHeader(uint32_t w, uint32_t h, size_t padding) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // PNG stores numbers with the highest byte first: 16384 is 0x4000 and is written as 00 00 40 00.
  auto be32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>((v >> shift) & 0xFF));
  };
  // The length of the chunk's data: two sizes of 4 bytes and the 5 bytes after them. The chunk's
  // name and checksum don't count.
  be32(13);
  png += "IHDR";
  be32(w);
  be32(h);
  // The explicit length keeps the zero bytes; without it the string would end after the second
  // byte.
  png += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  be32(0);                                          // checksum (not checked)
  return png + std::string(padding, '\x55');
}

// A JPEG start and frame header for w x h, then filler.
std::string JpegHeader(uint16_t w, uint16_t h) {
  std::string jpg("\xFF\xD8\xFF\xC0\x00\x11\x08", 7);
  // Height comes before width here, the reverse of PNG, each as two bytes with the high one first:
  // 8000 is 0x1F40, so 1F then 40.
  jpg.push_back(static_cast<char>(h >> 8));
  jpg.push_back(static_cast<char>(h & 0xFF));
  jpg.push_back(static_cast<char>(w >> 8));
  jpg.push_back(static_cast<char>(w & 0xFF));
  jpg += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
  return jpg + std::string(160, '\x55');
}

// Textures are PNG or JPEG files of a bounded size; anything else is
// refused with a report naming the file, and an oversized image is refused
// from its header, before any pixel is decoded.
TEST_F(ResourceTest, HostileImageFilesAreRefusedWithAReport) {
  namespace fs = std::filesystem;
  std::string pgm = "P5\n16384 16384\n255\n";
  pgm += std::string(119 - pgm.size(), '\x7F');
  std::string psd("8BPS\x00\x01\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x40\x00\x00\x00\x40\x00\x00\x08\x00\x03", 26);
  psd += std::string(226 - psd.size(), '\0');
  const uint8_t pixel[4] = {1, 2, 3, 255};
  // A complete and sound BMP, so it can only be refused for its kind, not for damage.
  ASSERT_TRUE(stbi_write_bmp("real.bmp", 1, 1, 4, pixel));
  TestSupport::WriteFile(m_dir.Path() / "claims.pgm.png", pgm);
  TestSupport::WriteFile(m_dir.Path() / "claims.psd", psd);
  // The claimed pixels would take 16384 x 16384 x 4 bytes, a full gigabyte, from a file of 213
  // bytes.
  TestSupport::WriteFile(m_dir.Path() / "huge.png", PngHeader(16384, 16384, 180));
  // Far fewer pixels than the 4096 x 4096 accepted below, so the refusal must come from the length
  // of a side and not from the total.
  TestSupport::WriteFile(m_dir.Path() / "wide.png", PngHeader(4097, 1, 180));
  TestSupport::WriteFile(m_dir.Path() / "huge.jpg", JpegHeader(8000, 8000));
  TestSupport::WriteFile(m_dir.Path() / "largest.png", PngHeader(4096, 4096, 180));
  // A plain open for reading waits on a FIFO until someone writes, so a loader that opened it
  // before checking its type would hang the test.
  ASSERT_EQ(mkfifo("fifo.png", 0600), 0);
  fs::create_symlink("/dev/zero", m_dir.Path() / "zero.png");
  fs::create_directories(m_dir.Path() / "folder.png");
  {
    // The inner scope closes the stream, so the last byte is on disk before the cases run.
    std::ofstream big(m_dir.Path() / "big.png");
    big.seekp(65 * 1024 * 1024);  // sparse: more than an image file may hold
    big << "x";
  }
  const struct {
    const char* file;
    const char* why;
  } cases[] = {
      {"claims.pgm.png", "not a PNG or JPEG image"},
      {"claims.psd", "not a PNG or JPEG image"},
      {"real.bmp", "not a PNG or JPEG image"},
      {"huge.png", "16384 x 16384 pixels"},
      {"wide.png", "4097 x 1 pixels"},
      {"huge.jpg", "8000 x 8000 pixels"},
      // At the budget: weighed and accepted, then found damaged.
      {"largest.png", "damaged image data"},
      {"fifo.png", "not a regular file"},
      {"zero.png", "not a regular file"},
      {"folder.png", "a folder, not a file"},
      {"big.png", "larger than 64 MB"},
      {"missing.png", "no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A new capture for each file, so one file's report can't satisfy the check of another.
    TestSupport::CaptureFd err(2);
    ResourceHandle h;
    r->LoadTexture(h, c.file, true);
    std::string report = err.Stop();
    EXPECT_FALSE(h.IsValid());
    EXPECT_NE(report.find(std::string("Texture ") + c.file + " not loaded: "), std::string::npos) << report;
    EXPECT_NE(report.find(c.why), std::string::npos) << report;
  }
  // The same rules for images in memory.
  TestSupport::CaptureFd err(2);
  ResourceHandle fromMemory;
  r->LoadTextureFromMemory(fromMemory, pgm.data(), static_cast<uint32_t>(pgm.size()));
  std::string huge = PngHeader(16384, 16384, 180);
  // Both loads share one handle and one capture: the handle must still be invalid after the
  // second, and the report must hold both reasons.
  r->LoadTextureFromMemory(fromMemory, huge.data(), static_cast<uint32_t>(huge.size()));
  std::string report = err.Stop();
  EXPECT_FALSE(fromMemory.IsValid());
  EXPECT_NE(report.find("not a PNG or JPEG image"), std::string::npos) << report;
  EXPECT_NE(report.find("16384 x 16384 pixels"), std::string::npos) << report;
}

// Rebuilding the depth buffer chosen for drawing keeps it chosen: the next
// target bind tests against the new depth, not the one it replaced.
TEST_F(ResourceTest, RebuildingTheChosenDepthBufferKeepsItChosen) {
  TestSupport::WriteFile(m_dir.Path() / "ColourVS.hlsl", kColourVS);
  TestSupport::WriteFile(m_dir.Path() / "ColourPS.hlsl", kColourPS);
  ResourceHandle vs, ps, target, depth, vb;
  r->CreateVertexShader(vs, "ColourVS.hlsl",
                        {{"POSITION", Kivo::R32G32B32_FLOAT, false}, {"COLOR", Kivo::R32G32B32A32_FLOAT, false}},
                        false, "main");
  r->CreatePixelShader(ps, "ColourPS.hlsl", false, "main");
  r->CreateRenderTarget(target, Kivo::R8G8B8A8_UNORM);
  r->SetVertexShader(vs);
  r->SetPixelShader(ps);
  r->SetPrimitiveTopology(Kivo::TriangleList);
  r->SetRasterState(Kivo::CullNone);
  r->SetViewport(Kivo::Viewport(0, 0, int2(kSide, kSide), 0.0f, 1.0f));
  auto fullScreen = [&](float z, float red) {
    // One triangle with corners at -1 and 3 covers the whole square from -1 to 1, so each pixel
    // gets the same depth and colour.
    const Vertex v[] = {{-1, -1, z, red, 0, 0, 1}, {-1, 3, z, red, 0, 0, 1}, {3, -1, z, red, 0, 0, 1}};
    r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof v, v);
    r->SetVertexBuffer(vb, sizeof(Vertex));
    r->Draw(3, 0);
    r->ReleaseResource(vb);
  };
  r->CreateDepthBuffer(depth, target, nullptr);
  r->SetDepthBuffer(depth);
  r->SetDepthTest(true);
  r->SetDepthWrite(true);
  r->ClearDepthBuffer(depth);
  r->SetRenderTarget(target);
  fullScreen(0.2f, 0);  // the old depth now holds 0.2
  // The rebuild goes through a copy, so depth itself is not touched and must still name the same
  // record afterwards.
  ResourceHandle same = depth;
  r->CreateDepthBuffer(same, target, nullptr);
  ASSERT_EQ(same, depth);
  EXPECT_EQ(r->State().m_pCurrentDepthView, r->State().m_depthBuffers[depth.index].depthView);
  r->ClearDepthBuffer(depth);  // the new depth holds 1.0
  r->ClearRenderTarget(target, float4(0, 0, 0, 1));
  // The target is bound again after the rebuild because the bind is what brings the new depth view
  // into use.
  r->SetRenderTarget(target);
  fullScreen(0.5f, 1);  // passes against the new depth only
  // Against the old depth, 0.5 would lie behind 0.2 and the pixel would keep the black it was
  // cleared to.
  EXPECT_EQ(PixelAt(ReadRgba8(TextureName(*r, target), kSide, kSide), kSide, 20, 20), (Rgba{255, 0, 0, 255}));
}

}  // namespace
