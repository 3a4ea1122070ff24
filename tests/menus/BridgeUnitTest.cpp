// The parts of the bridge that need no browser: page texts to std::string,
// JSCall's arguments, and the texture surfaces on a recording renderer.
#include <gtest/gtest.h>

#include <string>

#include "RecordingRenderer.h"
#include "compat/webview/JSValue.h"
#include "menus/internal/D3DTextureSurfaceFactory.h"
#include "menus/JSCall.h"

using webview::JSValue;
using webview::WebString;

namespace {

// Exercises the bridge inside the test process and reads the results straight from its objects.
// Web builds a WebString by length rather than up to a zero byte, and JSCall is judged by the
// arguments it still holds after Invoke. For surfaces, the factory gets a MappingRenderer: Paint
// puts a picture into a surface, and CopyToTexture carries it through MapTexture and Unmap into
// the renderer's buffer, where the test looks at the bytes. Surfaces go back through
// DestroySurface while their factory is still alive.
WebString Web(const std::string& s) { return WebString::CreateFromUTF8(s.data(), static_cast<unsigned>(s.size())); }

TEST(Bridge, ToStdStringKeepsEveryByte) {
  // The cases are no text, plain ASCII, characters of two and four bytes in UTF-8, a zero byte in
  // the middle and a long text. The explicit 3 matters, as the literal alone would end after "a".
  const std::string cases[] = {"", "ChangeUI MainMenu", "Men\xC3\xBC \xF0\x9F\x8E\xAE", std::string("a\0b", 3),
                               std::string(5000, 'x')};
  for (const std::string& text : cases) EXPECT_EQ(ToStdString(Web(text)), text);
  EXPECT_EQ(ToStdString(JSValue(80).ToString()), "80");
}

TEST(Bridge, JSCallOnANonObjectKeepsItsArguments) {
  JSCall call;
  call.PushInt(2);
  call.PushString("1");
  call.PushCString("eighty");
  // A null C string still takes a place in the list, and reads back as an empty text, so later
  // arguments would not shift.
  call.PushCString(nullptr);
  call.Invoke("updatePlayerHealth");  // the target is undefined: nothing is called
  ASSERT_EQ(call.Arguments().size(), 4u);
  EXPECT_TRUE(call.Arguments()[0].IsInteger());
  EXPECT_EQ(call.Arguments()[0].ToInteger(), 2);
  EXPECT_TRUE(call.Arguments()[1].IsString());
  EXPECT_EQ(ToStdString(call.Arguments()[1].ToString()), "1");
  EXPECT_EQ(ToStdString(call.Arguments()[2].ToString()), "eighty");
  EXPECT_EQ(ToStdString(call.Arguments()[3].ToString()), "");

  call.SetObject(JSValue(5));  // a number is no object either
  call.Invoke("updatePlayerHealth");
  // Still four: Invoke does not clear the arguments, and the failed calls added none.
  EXPECT_EQ(call.Arguments().size(), 4u);
}

// A recording renderer whose MapTexture can fail and whose mapped rows
// have the texture's own size.
class MappingRenderer : public gputest::RecordingRenderer {
 public:
  // The call is recorded before the failure is decided, so failed maps are counted too. Each
  // successful map refills the buffer with 0xEE, which shows the bytes nobody wrote. A 2x2 texture
  // gets a pitch of 2 * 4 + 16 = 24 and 80 bytes; the spare 64 cover the padding of four rows. The
  // pointer holds until the next map.
  void* MapTexture(const Kivo::ResourceHandle& texture, uint32_t* rowPitch) override {
    RecordingRenderer::MapTexture(texture, rowPitch);
    if (failMaps) return nullptr;
    const int2 size = sizes.count(texture.index) ? sizes[texture.index] : int2(0, 0);
    pixels.assign(static_cast<size_t>(size.x) * size.y * 4 + 64, 0xEE);
    if (rowPitch) *rowPitch = static_cast<uint32_t>(size.x) * 4 + 16;  // padded rows
    return pixels.data();
  }
  void CreateTexture(Kivo::ResourceHandle& handle, const void* data, const int2& size,
                     Kivo::DataFormat format) override {
    // The base class comes first because it fills in the handle whose index is the key here.
    RecordingRenderer::CreateTexture(handle, data, size, format);
    sizes[handle.index] = size;
  }
  bool failMaps = false;
  std::map<int, int2> sizes;
  std::vector<uint8_t> pixels;
};

TEST(Bridge, SurfaceTexturesLiveAndDieWithTheirSurfaces) {
  MappingRenderer renderer;
  D3DTextureSurfaceFactory factory(&renderer);
  std::vector<Kivo::ResourceHandle> released;
  Kivo::ResourceHandle taken = Kivo::ResourceHandle::Invalid();
  // Returning true means the listener keeps the texture and the factory must not release it. The
  // capture is by reference, so setting taken later changes the answer for the next surface.
  factory.SetReleaseListener([&](const Kivo::ResourceHandle& t) {
    released.push_back(t);
    return t == taken;
  });

  auto* a = static_cast<AwesomiumD3DSurface*>(factory.CreateSurface(nullptr, 8, 4));
  auto* b = static_cast<AwesomiumD3DSurface*>(factory.CreateSurface(nullptr, 16, 9));
  ASSERT_TRUE(a && b);
  auto created = renderer.CallsNamed("CreateTexture");
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].handle, a->GetTexture());
  EXPECT_EQ(created[1].handle, b->GetTexture());
  EXPECT_NE(a->GetTexture(), b->GetTexture());
  EXPECT_EQ(renderer.sizes[b->GetTexture().index].x, 16);
  EXPECT_EQ(renderer.sizes[b->GetTexture().index].y, 9);
  // A surface without width is refused with null.
  EXPECT_EQ(factory.CreateSurface(nullptr, 0, 9), nullptr);

  // Copied first, because the surface must not be used after DestroySurface.
  const Kivo::ResourceHandle textureOfA = a->GetTexture();
  factory.DestroySurface(a);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0], textureOfA);
  EXPECT_FALSE(renderer.IsLive(textureOfA));
  EXPECT_TRUE(renderer.IsLive(b->GetTexture()));

  // A texture the listener takes over outlives its surface.
  auto* c = static_cast<AwesomiumD3DSurface*>(factory.CreateSurface(nullptr, 4, 4));
  ASSERT_TRUE(c);
  taken = c->GetTexture();
  factory.DestroySurface(c);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[1], taken);
  EXPECT_TRUE(renderer.IsLive(taken));

  // Once the renderer is going away nothing touches it.
  factory.ForgetRenderer();
  // Cleared so that the count below covers only the destruction of b. The released list staying at
  // two shows that the listener is not asked either.
  renderer.ClearCalls();
  factory.DestroySurface(b);
  EXPECT_EQ(renderer.Count("ReleaseResource"), 0u);
  EXPECT_EQ(released.size(), 2u);
}

TEST(Bridge, CopyToTextureCopiesOnlyChangedPictures) {
  MappingRenderer renderer;
  D3DTextureSurfaceFactory factory(&renderer);
  auto* surface = static_cast<AwesomiumD3DSurface*>(factory.CreateSurface(nullptr, 2, 2));
  ASSERT_TRUE(surface);
  const unsigned char picture[16] = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 0};
  // The rows share one surface and depend on their order, each starting from the state the last
  // one left. A failed map clears the dirty mark as well, so it is not tried again until the next
  // Paint.
  const struct {
    const char* what;
    bool paint;
    bool failMap;
    size_t maps;
    bool written;
  } cases[] = {
      {"a clean surface is not mapped", false, false, 0, false},
      {"a new picture is written", true, false, 1, true},
      {"and counts as copied", false, false, 0, false},
      {"a failed map writes nothing", true, true, 1, false},
      {"but the picture counts as copied", false, false, 0, false},
  };
  for (const auto& c : cases) {
    renderer.ClearCalls();
    renderer.failMaps = c.failMap;
    if (c.paint) surface->Paint(picture, 8, webview::Rect{0, 0, 2, 2}, webview::Rect{0, 0, 2, 2});
    EXPECT_EQ(surface->CopyToTexture(), c.written) << c.what;
    EXPECT_EQ(renderer.Count("MapTexture"), c.maps) << c.what;
    // Unmap pairs only with a map that succeeded.
    EXPECT_EQ(renderer.Count("Unmap"), c.written ? 1u : 0u) << c.what;
    EXPECT_FALSE(surface->is_dirty()) << c.what;
  }
  // The written rows: RGBA, top row first, at the texture's row pitch.
  surface->Paint(picture, 8, webview::Rect{0, 0, 2, 2}, webview::Rect{0, 0, 2, 2});
  ASSERT_TRUE(surface->CopyToTexture());
  EXPECT_EQ(renderer.pixels[0], 10);
  EXPECT_EQ(renderer.pixels[7], 128);
  EXPECT_EQ(renderer.pixels[8], 0xEE);  // the row's padding stays untouched
  EXPECT_EQ(renderer.pixels[24], 70);   // second row at pitch 24
  factory.DestroySurface(surface);
}

}  // namespace
