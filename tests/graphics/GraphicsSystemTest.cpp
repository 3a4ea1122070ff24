// The graphics system against the recording renderer: what loading creates
// and in which order, the names it enters, and the state every draw of the
// frame runs with; then the loading picture and the reports through the
// real back end.
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "GraphicsFixture.h"
#include "graphics/EffectComponents.h"
#include "graphics/ParticleSystem.h"
#include "graphics/RenderComponents.h"
#include "graphics/UpperLinks.h"
#include "physics/Colliders.h"
#include "platform/GameLinks.h"

namespace gfxtest {
namespace {

using gputest::RecordedCall;
using gputest::RecordingRenderer;
using Kivo::ResourceHandle;
namespace fs = std::filesystem;

// The names the editor is told, in order.
std::vector<std::string>& Announced(int list) {
  // List 0 takes models, 1 normal textures and 2 emissive textures. The lists are static because
  // the callbacks that fill them capture nothing.
  static std::vector<std::string> names[3];
  return names[list];
}

// Listens to the announced names for as long as it lives. The lists are emptied at the start,
// since they outlast a test, and the destructor puts default links back so that no callback stays
// installed for the next one.
class NameLists {
 public:
  NameLists() {
    for (int i = 0; i < 3; ++i) Announced(i).clear();
    Kivo::UpperLinks& links = Kivo::Upper();
    links.AddModelName = [](const std::string& n) { Announced(0).push_back(n); };
    links.AddNormalTextureName = [](const std::string& n) { Announced(1).push_back(n); };
    links.AddEmissiveTextureName = [](const std::string& n) { Announced(2).push_back(n); };
  }
  ~NameLists() { Kivo::Upper() = Kivo::UpperLinks(); }
};

// A name that is not found gives calls.size(). On the left of a less-than check this makes a
// missing call fail, as no index is larger; as an index into calls it would be out of range.
size_t IndexOf(const std::vector<RecordedCall>& calls, const std::string& name, size_t from = 0) {
  for (size_t i = from; i < calls.size(); ++i)
    if (calls[i].name == name) return i;
  return calls.size();
}

// Holds the scratch folder and the name lists before any scene exists, so a test can write files
// first and then call Start, which does the loading. The recorder is shared with the scene, and
// the test goes on reading its calls while the graphics system uses it.
class Recorded : public ::testing::Test {
 protected:
  void Start(bool postInit = true) {
    recorder = std::make_shared<RecordingRenderer>();
    scene = std::make_unique<Scene>(recorder, int2(320, 180), postInit);
  }
  void TearDown() override {
    // The scene goes first, while the recorder, the name callbacks and the run folder still exist.
    // The editor flag is global and has to be put back for the next test.
    scene.reset();
    Platform::SetEditorOn(false);
  }
  // The handle the k-th call of that name created.
  ResourceHandle Created(const std::string& name, size_t k) { return recorder->CallsNamed(name).at(k).handle; }

  RunFolder folder;
  NameLists names;
  std::shared_ptr<RecordingRenderer> recorder;
  std::unique_ptr<Scene> scene;
};

TEST_F(Recorded, BeforePostInitTheWindowIsOneByOneAndTheFieldOfViewZero) {
  Start(false);
  EXPECT_EQ(scene->Graphics().GetWindowSize().x, 1.0f);
  EXPECT_EQ(scene->Graphics().GetWindowSize().y, 1.0f);
  EXPECT_EQ(scene->Graphics().GetFieldOfView(), 0.0f);
  scene->Graphics().PostInit();
  EXPECT_EQ(scene->Graphics().GetWindowSize().x, 320.0f);
  // The expected angle is pi / 3, or 60 degrees in radians.
  EXPECT_FLOAT_EQ(scene->Graphics().GetFieldOfView(), 1.0471976f);
}

// A minimised window has a client area of no size: the views and the
// projections divide by it, so it is taken as one pixel square.
TEST_F(Recorded, AClientAreaOfNoSizeIsTakenAsOnePixel) {
  // Start always uses 320 by 180, so this test builds its recorder and scene itself.
  recorder = std::make_shared<RecordingRenderer>();
  scene = std::make_unique<Scene>(recorder, int2(0, 0));
  EXPECT_EQ(scene->Graphics().GetWindowSize().x, 1.0f);
  EXPECT_EQ(scene->Graphics().GetWindowSize().y, 1.0f);
  scene->Frames(2);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(scene->Graphics().GetCamera(i), nullptr) << i;
    const matrix4& p = scene->Graphics().GetCamera(i)->GetProjection();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(p[r][c])) << "camera " << i << " [" << r << "][" << c << "]";
  }
}

TEST_F(Recorded, PostInitCreatesTheResourcesInOrder) {
  // All three files have to be in place before Start, because PostInit reads the folders once
  // while it loads.
  TestSupport::WriteFile(folder.Path() / "models/Crate.kivo",
                         TestSupport::ReadFile(TestSupport::GameDir() / "models/Crate.kivo"));
  folder.PutPng("textures/normal/Rock.png", 2, 2, {9, 9, 9, 255});
  folder.PutPng("textures/emissive/Glow.png", 2, 2, {9, 9, 9, 255});
  Start();
  const std::vector<RecordedCall>& calls = recorder->Calls();

  std::vector<int64_t> sizes;
  for (const RecordedCall& c : recorder->CallsNamed("CreateConstantBuffer")) sizes.push_back(c.values[0]);
  // Other tests rely on this order: they take constant buffer 1, of 64 bytes, as the object's
  // matrix and buffer 2, of 36 bytes, as the material record. A new buffer put in between would
  // shift those indices.
  EXPECT_EQ(sizes, (std::vector<int64_t>{320, 64, 36, 72, 9616}));
  const RecordedCall lightBuffer = recorder->CallsNamed("CreateVertexBuffer").at(0);
  // The first vertex buffer made is the light batch, which other tests look up by that position.
  // Its 64000 bytes hold 1000 lights of 64 bytes each.
  EXPECT_EQ(lightBuffer.values, (std::vector<int64_t>{Kivo::Dynamic, 64000}));
  std::vector<std::pair<int64_t, int64_t>> bindings;
  for (const RecordedCall& c : recorder->CallsNamed("SetConstantBuffer")) bindings.emplace_back(c.values[0], c.values[1]);
  EXPECT_EQ(bindings, (std::vector<std::pair<int64_t, int64_t>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5},
                                                                 {0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}}));

  // The loading picture is drawn and shown before anything else loads.
  const size_t loadingDraw = IndexOf(calls, "DrawIndexed");
  const size_t present = IndexOf(calls, "Present");
  const size_t defaultTexture = IndexOf(calls, "CreateTexture");
  EXPECT_LT(loadingDraw, present);
  EXPECT_LT(present, defaultTexture);
  EXPECT_EQ(calls[defaultTexture].values, (std::vector<int64_t>{512, 512, Kivo::R8G8B8A8_UNORM}));
  EXPECT_LT(IndexOf(calls, "LoadTexture"), present);
  EXPECT_EQ(recorder->CallsNamed("LoadTexture").at(0).text, "textures/loading/LoadingScreen.png");

  const char* targets[] = {"POSITION", "NORMAL", "DIFFUSED", "SPECULAR", "EMITTED", "SKYDOME",
                           "LIGHT",    "DEBUGDRAW", "EDITOR", "AWESOMIUM", "PARTICLE"};
  const auto made = recorder->CallsNamed("CreateRenderTarget");
  // This stops the test on a wrong count, because the loop below indexes eleven entries.
  ASSERT_EQ(made.size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(made[i].values[0], Kivo::R32G32B32A32_FLOAT);
    EXPECT_EQ(scene->Graphics().FindRenderTarget(targets[i]), made[i].handle) << targets[i];
  }
  const auto depth = recorder->CallsNamed("CreateDepthBuffer");
  ASSERT_EQ(depth.size(), 2u);
  for (const RecordedCall& d : depth) {
    EXPECT_EQ(d.handles.at(0), recorder->GetBackBuffer());
    EXPECT_EQ(d.values, (std::vector<int64_t>{0, 0}));
  }
  // IndexOf finds the first call of each name, so this checks only that the first render target
  // comes before the first depth buffer.
  EXPECT_LT(IndexOf(calls, "CreateRenderTarget"), IndexOf(calls, "CreateDepthBuffer"));

  // The recorded text is the file and the entry point with a bar between them, so
  // "shaders/PointLightGS.hlsl|main" is cut to the file name before the comparison. The shaders of
  // the loading picture are left out by their path prefix, which rfind with position 0 tests for
  // at the start of the text only.
  std::vector<std::string> vs, ps;
  std::vector<int64_t> layouts;
  for (const RecordedCall& c : recorder->CallsNamed("CreateVertexShader"))
    if (c.text.rfind("shaders/Loading", 0) != 0) {
      vs.push_back(c.text.substr(0, c.text.find('|')));
      layouts.push_back(c.values[1]);
    }
  for (const RecordedCall& c : recorder->CallsNamed("CreatePixelShader"))
    if (c.text.rfind("shaders/Loading", 0) != 0) ps.push_back(c.text.substr(0, c.text.find('|')));
  EXPECT_EQ(vs, (std::vector<std::string>{"shaders/Graphics3DVS.hlsl", "shaders/CompositeVS.hlsl",
                                          "shaders/Graphics2DVS.hlsl", "shaders/LineVS.hlsl",
                                          "shaders/PointLightVS.hlsl", "shaders/UserInterfaceVS.hlsl",
                                          "shaders/particleSystemVS.hlsl"}));
  // The layouts stand in the same order as the vertex shaders above: LineVS has 2 and PointLightVS
  // has 5. Reordering one list means reordering the other.
  EXPECT_EQ(layouts, (std::vector<int64_t>{6, 6, 3, 2, 5, 6, 6}));
  EXPECT_EQ(recorder->CallsNamed("CreateGeometryShader").at(0).text, "shaders/PointLightGS.hlsl|main");
  EXPECT_EQ(ps, (std::vector<std::string>{"shaders/Graphics3DPS.hlsl", "shaders/CompositePS.hlsl",
                                          "shaders/CompositePSDark.hlsl", "shaders/Graphics2DPS.hlsl",
                                          "shaders/LinePS.hlsl", "shaders/PointLightPS.hlsl",
                                          "shaders/UserInterfacePS.hlsl", "shaders/particleSystemPS.hlsl"}));

  // Primitives, then the model files, then normal and emissive textures.
  EXPECT_EQ(Announced(0), (std::vector<std::string>{"Cube", "Quad", "Grid", "Sphere", "GeoShpere", "Cylinder",
                                                    "Crate"}));
  std::vector<std::string> loaded;
  for (const RecordedCall& c : recorder->CallsNamed("LoadTexture")) loaded.push_back(c.text);
  EXPECT_EQ(loaded, (std::vector<std::string>{"textures/loading/LoadingScreen.png", "textures/normal/Rock.png",
                                              "textures/emissive/Glow.png"}));
  EXPECT_NE(scene->Graphics().GetMeshTable().Find("Crate"), nullptr);
  // Six primitives and the one model file make seven entries.
  EXPECT_EQ(scene->Graphics().GetMeshTable().Size(), 7u);
}

TEST_F(Recorded, TheLoadingPictureAndItsQuadAreReleasedAfterItIsShown) {
  Start();
  const std::vector<RecordedCall>& calls = recorder->Calls();
  const size_t present = IndexOf(calls, "Present");
  const ResourceHandle picture = recorder->CallsNamed("LoadTexture").at(0).handle;
  // The key needs the type as well as the index, because the back end numbers each kind of
  // resource on its own. A handle released twice would count once here.
  std::set<std::pair<int, int>> released;
  for (size_t i = 0; i < present; ++i)
    if (calls[i].name == "ReleaseResource") released.insert({calls[i].handle.type, calls[i].handle.index});
  EXPECT_TRUE(released.count({picture.type, picture.index}));
  EXPECT_EQ(released.size(), 5u);  // two shaders, the picture, the quad's two buffers
}

TEST_F(Recorded, TextureNamesFollowTheFileNames) {
  folder.PutPng("textures/normal/Stone.png", 2, 2, {1, 2, 3, 255});
  // PutPng writes PNG data whatever the extension is. That is enough here, because the test is
  // about which paths are picked up and which names they get.
  folder.PutPng("textures/normal/Stone.jpg", 2, 2, {1, 2, 3, 255});
  folder.PutPng("textures/normal/a.b.png", 2, 2, {1, 2, 3, 255});
  folder.PutPng("textures/normal/STONE2.PNG", 2, 2, {1, 2, 3, 255});
  folder.PutPng("textures/normal/readme", 2, 2, {1, 2, 3, 255});
  folder.PutPng("textures/emissive/Glow.jpg", 2, 2, {1, 2, 3, 255});
  Start();
  // Reading a path that was never loaded through the square brackets would add an empty handle to
  // the map, so the checks for presence and absence use count.
  std::map<std::string, ResourceHandle> byPath;
  for (const RecordedCall& c : recorder->CallsNamed("LoadTexture")) byPath[c.text] = c.handle;
  KivoGraphics& g = scene->Graphics();
  EXPECT_EQ(g.FindTexture("Stone"), byPath["textures/normal/Stone.png"]);
  EXPECT_TRUE(byPath.count("textures/normal/Stone.jpg"));  // loaded, not entered
  EXPECT_EQ(g.FindTexture("a.b"), byPath["textures/normal/a.b.png"]);
  EXPECT_EQ(g.FindTexture("STONE2"), byPath["textures/normal/STONE2.PNG"]);
  EXPECT_FALSE(byPath.count("textures/normal/readme"));
  EXPECT_FALSE(byPath.count("textures/emissive/Glow.jpg"));  // emissive textures are PNGs only
  // The order shows two passes over the folder: the PNGs sorted by name with capitals first, their
  // extension matched in either case, and then the JPG. Stone.png therefore takes the name Stone
  // first, and Stone.jpg is announced but does not replace it. Only the last extension is cut off,
  // so a.b.png becomes a.b.
  EXPECT_EQ(Announced(1), (std::vector<std::string>{"STONE2", "Stone", "a.b", "Stone"}));
  EXPECT_TRUE(Announced(2).empty());
  // The folder scan passes over a file without an extension, but a direct request for that name
  // still loads and enters it.
  g.LoadTexture("readme", "normal/");
  EXPECT_TRUE(g.FindTexture("readme").IsValid());
}

TEST_F(Recorded, AModelFileDoesNotReplaceAPrimitive) {
  // The crate's data is stored under the name of a primitive, so the mesh found later tells which
  // of the two won.
  TestSupport::WriteFile(folder.Path() / "models/Cube.kivo",
                         TestSupport::ReadFile(TestSupport::GameDir() / "models/Crate.kivo"));
  Start();
  const Model* cube = scene->Graphics().GetMeshTable().Find("Cube");
  ASSERT_NE(cube, nullptr);
  // The built-in cube has four vertices for each of its six faces, which makes 24.
  EXPECT_EQ(cube->m_subMeshes.at(0).vertices.size(), 24u);
  EXPECT_EQ(Announced(0), (std::vector<std::string>{"Cube", "Quad", "Grid", "Sphere", "GeoShpere", "Cylinder",
                                                    "Cube"}));
  // The file's two buffers were made and released again; every live vertex
  // buffer belongs to a table entry, the light batch or the line batch.
  size_t buffers = 0;
  for (const char* name : {"Cube", "Quad", "Grid", "Sphere", "GeoShpere", "Cylinder"})
    buffers += scene->Graphics().GetMeshTable().Find(name)->m_buffers.size();
  // The two extra vertex buffers are the light batch and the line batch. Neither has an index
  // buffer, so the index count below has nothing added. A leaked buffer of the rejected file would
  // raise both counts.
  EXPECT_EQ(recorder->LiveCount(Kivo::VertexBuffer), buffers + 2);
  EXPECT_EQ(recorder->LiveCount(Kivo::IndexBuffer), buffers);
}

TEST_F(Recorded, AnEmptyModelsFolderLeavesTheSixPrimitives) {
  Start();
  EXPECT_EQ(Announced(0), (std::vector<std::string>{"Cube", "Quad", "Grid", "Sphere", "GeoShpere", "Cylinder"}));
  EXPECT_EQ(scene->Graphics().GetMeshTable().Size(), 6u);
}

TEST_F(Recorded, TheDefaultTexture) {
  Start();
  const RecordedCall made = recorder->CallsNamed("CreateTexture").at(0);
  EXPECT_EQ(scene->Graphics().FindTexture(""), made.handle);
  // The size is checked first because texel reads the bytes without a bounds check.
  ASSERT_EQ(made.bytes.size(), 512u * 512u * 4u);
  auto texel = [&](int x, int y) {
    const uint8_t* p = &made.bytes[(static_cast<size_t>(y) * 512 + static_cast<size_t>(x)) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  // With v = x xor y, the four samples fit red 255 - v and green 128 + v, both modulo 256, and
  // blue v modulo 128. At (3, 5) v is 6, giving 249, 134, 6; at (511, 0) v is 511, so the values
  // wrap to 0, 127, 127.
  EXPECT_EQ(texel(0, 0), (Rgba{255, 128, 0, 255}));
  EXPECT_EQ(texel(1, 0), (Rgba{254, 129, 1, 255}));
  EXPECT_EQ(texel(511, 0), (Rgba{0, 127, 127, 255}));
  EXPECT_EQ(texel(3, 5), (Rgba{249, 134, 6, 255}));
}

TEST_F(Recorded, TexturesFromMemoryAreRebuiltInPlaceUnderTheirName) {
  Start();
  const float pixels[4] = {1, 0, 0, 1};
  KivoGraphics& g = scene->Graphics();
  const size_t before = recorder->LiveCount(Kivo::Texture);
  g.CreateTextureFromMemory("PAINT_TEXTURE_7", pixels, int2(1, 1), Kivo::R32G32B32A32_FLOAT);
  const ResourceHandle first = g.FindTexture("PAINT_TEXTURE_7");
  g.CreateTextureFromMemory("PAINT_TEXTURE_7", pixels, int2(1, 1), Kivo::R32G32B32A32_FLOAT);
  // The second creation under the same name has to reuse the handle, so that whoever holds it sees
  // the new picture. One live texture more than before, not two, shows that the old one was
  // released.
  EXPECT_EQ(g.FindTexture("PAINT_TEXTURE_7"), first);
  EXPECT_EQ(recorder->LiveCount(Kivo::Texture), before + 1);
  EXPECT_EQ(recorder->CallsNamed("CreateTexture").back().handle, first);
}

// ---------------------------------------------------------------- the frame's states

// The state a draw ran with.
struct Draw {
  std::string shader;  // the pixel shader's file
  int64_t count = 0;
  std::vector<ResourceHandle> targets;
  int64_t blend = -1, raster = -1, topology = -1;
  bool depthTest = false, depthWrite = false;  // as set when it drew
  bool boundTest = false, boundWrite = false;  // as set when its target was bound
  std::map<int64_t, ResourceHandle> slots;
};

// Walks the recorded calls in order, keeps the state they set and takes a copy at each draw. The
// shaders map leads from a handle's type and index to a file name; an unknown shader gives an
// empty name. State set before the recording began is not known, so a list taken after ClearCalls
// must itself set whatever a test checks.
std::vector<Draw> Replay(const std::vector<RecordedCall>& calls, const std::map<std::pair<int, int>, std::string>& shaders) {
  std::vector<Draw> draws;
  // In this running state -1 means that no such call has been seen yet. A slot keeps its last
  // texture until another call replaces it, even if the shader of a later draw does not read it.
  Draw state;
  for (const RecordedCall& c : calls) {
    if (c.name == "SetPixelShader") {
      auto it = shaders.find({c.handle.type, c.handle.index});
      state.shader = it == shaders.end() ? "" : it->second;
    } else if (c.name == "SetRenderTarget" || c.name == "SetRenderTargets") {
      state.targets = c.name == "SetRenderTarget" ? std::vector<ResourceHandle>{c.handle} : c.handles;
      // The depth flags are copied at the moment of binding. A later SetDepthTest or SetDepthWrite
      // changes the current pair but not this one, so a test can tell a flag set too late from one
      // set in time.
      state.boundTest = state.depthTest;
      state.boundWrite = state.depthWrite;
    } else if (c.name == "SetBlendMode") {
      state.blend = c.values[0];
    } else if (c.name == "SetRasterState") {
      state.raster = c.values[0];
    } else if (c.name == "SetPrimitiveTopology") {
      state.topology = c.values[0];
    } else if (c.name == "SetDepthTest") {
      state.depthTest = c.values[0] != 0;
    } else if (c.name == "SetDepthWrite") {
      state.depthWrite = c.values[0] != 0;
    } else if (c.name == "SetTexture") {
      state.slots[c.values[0]] = c.handle;
    } else if (c.name == "SetTextures") {
      // The list fills the slots from 0 upwards. Slots beyond its length keep what they had.
      for (size_t i = 0; i < c.handles.size(); ++i) state.slots[static_cast<int64_t>(i)] = c.handles[i];
    } else if (c.name == "Draw" || c.name == "DrawIndexed") {
      Draw d = state;
      d.count = c.values[0];
      draws.push_back(d);
    }
  }
  return draws;
}

// Builds one object with a surface, a collider, a light and a particle system, and adds an overlay
// and debug drawing, so that a single frame runs all the passes. Its tests start with the calls of
// exactly one frame in the recorder.
class FrameStates : public Recorded {
 protected:
  void SetUp() override {
    folder.PutPng("textures/normal/White.png", 2, 2, {255, 255, 255, 255});
    Start();
    // The table is made now because ClearCalls below drops the creation calls it is read from. The
    // name is cut at the bar and stripped of its folder, leaving for example LinePS.hlsl.
    for (const RecordedCall& c : recorder->CallsNamed("CreatePixelShader"))
      shaders[{c.handle.type, c.handle.index}] = fs::path(c.text.substr(0, c.text.find('|'))).filename().string();
    space = scene->NewSpace("Test");
    Handle thing = scene->Add(space, "Thing", {0, 0, 5})->m_handle;
    auto* r = scene->Attach<Renderable>(space, thing, EComponent::Renderable);
    r->m_ModelName = "Cube";
    r->m_TextureName = "White";
    scene->Attach<Physics::BoxCollider>(space, thing, EComponent::BoxCollider);
    auto* light = scene->Attach<PointLight>(space, thing, EComponent::PointLight);
    light->m_RangeAttenuation = float2(10, 3);
    auto* system = scene->Attach<ParticleSystem>(space, thing, EComponent::ParticleSystem);
    // The composite pass inherits this blend mode, which the split-view test expects to find
    // there.
    system->m_particleBlendMode = Kivo::AdditiveAlpha;
    scene->Initialize(space, thing);
    scene->Graphics().ToggleDebugDraw();
    recorder->CreateTexture(overlay, nullptr, int2(4, 4), Kivo::R8G8B8A8_UNORM);
    scene->Graphics().SetUITexture(overlay);
    // The first frame is only a warm-up: outlines are added in one frame and drawn in the next,
    // and a particle system spawns on its first update and draws from the second. The frame after
    // it shows the steady state.
    scene->Frames(1);
    recorder->ClearCalls();
    scene->Frames(1);
  }
  ResourceHandle Target(const char* name) { return scene->Graphics().FindRenderTarget(name); }
  // The G-buffer targets the surfaces write: all but SPECULAR, which
  // nothing reads, and SKYDOME, which holds their zeros but where the sky
  // is drawn.
  std::vector<ResourceHandle> GBuffer(bool sky) {
    // The list stays six entries long. An unused target is an empty handle in its place, not a gap
    // closed up, so the targets after it keep their output index.
    std::vector<ResourceHandle> g;
    for (const char* n : {"POSITION", "NORMAL", "DIFFUSED", "", "EMITTED", sky ? "SKYDOME" : ""})
      g.push_back(*n ? Target(n) : ResourceHandle());
    return g;
  }

  std::map<std::pair<int, int>, std::string> shaders;
  GameSpace* space = nullptr;
  ResourceHandle overlay;
};

TEST_F(FrameStates, EveryDrawOfTheSplitViewRunsInItsPassState) {
  const std::vector<Draw> draws = Replay(recorder->Calls(), shaders);
  std::map<std::string, int> perShader;
  // Every draw is counted, also one with an unknown shader, which would appear under an empty name
  // and fail the comparison.
  for (const Draw& d : draws) ++perShader[d.shader];
  // The split view has four views, so the passes that belong to a view draw four times. The
  // composite and the overlay cover the whole window and run once.
  EXPECT_EQ(perShader, (std::map<std::string, int>{{"LinePS.hlsl", 4},
                                                   {"Graphics3DPS.hlsl", 4},
                                                   {"PointLightPS.hlsl", 4},
                                                   {"particleSystemPS.hlsl", 4},
                                                   {"CompositePSDark.hlsl", 1},
                                                   {"UserInterfacePS.hlsl", 1}}));
  const ResourceHandle none;
  for (const Draw& d : draws) {
    SCOPED_TRACE(d.shader);
    if (d.shader == "LinePS.hlsl") {
      EXPECT_EQ(d.targets, std::vector<ResourceHandle>{Target("DEBUGDRAW")});
      EXPECT_EQ(d.blend, Kivo::None);
      EXPECT_FALSE(d.depthTest || d.depthWrite);
      EXPECT_EQ(d.raster, Kivo::CullNone);
      EXPECT_EQ(d.topology, Kivo::LineList);
    } else if (d.shader == "Graphics3DPS.hlsl") {
      EXPECT_EQ(d.targets, GBuffer(false));
      EXPECT_EQ(d.blend, Kivo::None);
      EXPECT_TRUE(d.depthTest && d.depthWrite && d.boundTest && d.boundWrite);
      EXPECT_EQ(d.raster, Kivo::CullBack);
      EXPECT_EQ(d.topology, Kivo::TriangleList);
      EXPECT_EQ(d.slots.at(0), scene->Graphics().FindTexture("White"));
      EXPECT_EQ(d.slots.at(1), none);  // no "Periwinkle" in this folder
      // A cube is 6 faces of 2 triangles with 3 indices each, so 36. Other tests use this number
      // to recognise a cube among the indexed draws.
      EXPECT_EQ(d.count, 36);
    } else if (d.shader == "PointLightPS.hlsl") {
      EXPECT_EQ(d.targets, std::vector<ResourceHandle>{Target("LIGHT")});
      EXPECT_EQ(d.blend, Kivo::AdditiveAlpha);
      // This pass reads the positions of the surfaces as a texture and blends its result into
      // LIGHT, so depth is off both when the target is bound and when the draw runs.
      EXPECT_FALSE(d.depthTest || d.depthWrite || d.boundTest || d.boundWrite);
      EXPECT_EQ(d.raster, Kivo::CullNone);
      EXPECT_EQ(d.topology, Kivo::PointList);
      EXPECT_EQ(d.slots.at(0), Target("POSITION"));
      EXPECT_EQ(d.slots.at(1), Target("NORMAL"));
      EXPECT_EQ(d.slots.at(2), Target("DIFFUSED"));
      EXPECT_EQ(d.slots.at(3), Target("SKYDOME"));
      // Each light is one point in a point list, and the scene has one light.
      EXPECT_EQ(d.count, 1);
    } else if (d.shader == "particleSystemPS.hlsl") {
      EXPECT_EQ(d.targets, std::vector<ResourceHandle>{Target("PARTICLE")});
      EXPECT_EQ(d.blend, Kivo::AdditiveAlpha);
      // Only the state at binding is checked here, unlike the surface pass, where both pairs must
      // be on.
      EXPECT_TRUE(d.boundTest && d.boundWrite);
      EXPECT_EQ(d.raster, Kivo::CullNone);
      EXPECT_EQ(d.topology, Kivo::TriangleList);
      EXPECT_EQ(d.slots.at(0), none);
    } else if (d.shader == "CompositePSDark.hlsl") {
      EXPECT_EQ(d.targets, std::vector<ResourceHandle>{recorder->GetBackBuffer()});
      EXPECT_EQ(d.blend, Kivo::AdditiveAlpha);  // as the last particle system left it
      // It covers every pixel: no depth test against the scene.
      EXPECT_FALSE(d.boundTest || d.boundWrite);
      const char* inputs[] = {"POSITION", "NORMAL", "DIFFUSED", "SKYDOME", "EMITTED", "DEBUGDRAW", "LIGHT", "PARTICLE"};
      // The composite reads eight inputs, and the array index is the texture slot. The order has
      // to match the slots exactly, so EMITTED in slot 4 and SKYDOME in slot 3 may not change
      // places.
      for (int i = 0; i < 8; ++i) EXPECT_EQ(d.slots.at(i), Target(inputs[i])) << inputs[i];
      // Six indices draw one quad of two triangles.
      EXPECT_EQ(d.count, 6);
    } else if (d.shader == "UserInterfacePS.hlsl") {
      EXPECT_EQ(d.targets, std::vector<ResourceHandle>{recorder->GetBackBuffer()});
      EXPECT_EQ(d.blend, Kivo::Alpha);
      EXPECT_FALSE(d.depthTest || d.depthWrite || d.boundTest || d.boundWrite);
      EXPECT_EQ(d.slots.at(0), overlay);
    }
  }
}

TEST_F(FrameStates, TheEditorDrawsTheSkyThenTheRenderablesInOneView) {
  Platform::SetEditorOn(true);
  recorder->ClearCalls();
  scene->Frames(1);
  const std::vector<Draw> draws = Replay(recorder->Calls(), shaders);
  // These point into draws, so that vector must not change while they are in use.
  std::vector<const Draw*> geometry;
  for (const Draw& d : draws)
    if (d.shader == "Graphics3DPS.hlsl") geometry.push_back(&d);
  // There is one view instead of four, so one draw of the sky and one of the cube remain.
  ASSERT_EQ(geometry.size(), 2u);
  for (const Draw* d : geometry) EXPECT_EQ(d->targets, GBuffer(true));
  // The sky is drawn without culling, while the cube after it has to return to back-face culling.
  EXPECT_EQ(geometry[0]->raster, Kivo::CullNone);
  EXPECT_EQ(geometry[0]->slots.at(0), scene->Graphics().FindTexture(""));
  EXPECT_EQ(geometry[0]->count, 2280);  // the sphere
  EXPECT_EQ(geometry[1]->raster, Kivo::CullBack);
  // One full view: viewport 4 only.
  for (const RecordedCall& c : recorder->CallsNamed("SetViewport")) EXPECT_EQ(c.values[2], 320);
}

TEST_F(Recorded, TwoThousandFiveHundredLightsGoInBatchesOfAThousand) {
  Start();
  GameSpace* space = scene->NewSpace("Lights");
  for (int i = 0; i < 2500; ++i) {
    Handle h = scene->Add(space, "L" + std::to_string(i), {static_cast<float>(i), 0, 0})->m_handle;
    scene->Attach<PointLight>(space, h, EComponent::PointLight)->m_RangeAttenuation = float2(5, 1);
    scene->Initialize(space, h);
  }
  // The handle is looked up before ClearCalls, which removes the creation call it is found by.
  const ResourceHandle batch = Created("CreateVertexBuffer", 0);
  recorder->ClearCalls();
  scene->Frames(1);
  std::vector<int64_t> uploads, draws;
  for (const RecordedCall& c : recorder->Calls()) {
    if (c.name == "UpdateResource" && c.handle == batch) uploads.push_back(c.values[0]);
    // With debug drawing off no lines are drawn, so the lights are the only draws without indices
    // in this frame.
    if (c.name == "Draw") draws.push_back(c.values[0]);
  }
  // Four views, each with its own light pass.
  std::vector<int64_t> oneView = {1000, 1000, 500}, all;
  for (int v = 0; v < 4; ++v) all.insert(all.end(), oneView.begin(), oneView.end());
  EXPECT_EQ(draws, all);
  // Four views with three batches each make 12 uploads. The whole buffer is sent every time, so
  // the batch of 500 uploads 64000 bytes as well.
  EXPECT_EQ(uploads, std::vector<int64_t>(12, 64000));
}

// A light or glow that is not a number would spread through the whole
// light target (every pixel of its reach, often the whole view) or blacken
// its surface: the setters pass such values over, the moving parts come to
// rest, and a light read from a file as not a number is not drawn.
TEST_F(Recorded, NoLightOrGlowThatIsNotANumberReachesTheFrame) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* name;
    std::function<void(GameSpace*, Handle)> spoil;
    // True where the bad value is refused by a setter, held back by the flicker or belongs to the
    // glow, so both lights are drawn. False where it is written straight into the light's fields
    // or its place, so only the steady light is left.
    bool drawn;  // the spoiled light still lights
  };
  const Case cases[] = {
      {"colour set", [&](GameSpace* s, Handle h) { Scene::Get<PointLight>(s, h, EComponent::PointLight)->SetLightColor(float4(nan, 1, 1, 1)); }, true},
      {"range set", [&](GameSpace* s, Handle h) { Scene::Get<PointLight>(s, h, EComponent::PointLight)->SetRangeAttenuation(float2(inf, 1)); }, true},
      {"offsets set", [&](GameSpace* s, Handle h) {
         auto* light = Scene::Get<PointLight>(s, h, EComponent::PointLight);
         light->SetFlickerOffset(nan);
         light->SetDeathOffset(float2(0, -inf));
       }, true},
      {"flicker of no speed", [&](GameSpace* s, Handle h) {
         auto* flicker = scene->Attach<Flicker>(s, h, EComponent::Flicker);
         // The speed is written to the field directly, without a setter that could refuse it, so
         // the component has to cope with it while it updates.
         flicker->m_speed = nan;
         flicker->m_offsetRange = 2.0f;
       }, true},
      {"flicker of an infinite reach", [&](GameSpace* s, Handle h) {
         auto* flicker = scene->Attach<Flicker>(s, h, EComponent::Flicker);
         flicker->m_speed = 1.0f;
         flicker->m_offsetRange = inf;
       }, true},
      {"colour from a file", [&](GameSpace* s, Handle h) { Scene::Get<PointLight>(s, h, EComponent::PointLight)->m_LightColor.y = nan; }, false},
      {"range from a file", [&](GameSpace* s, Handle h) { Scene::Get<PointLight>(s, h, EComponent::PointLight)->m_RangeAttenuation.x = nan; }, false},
      {"place from a file", [&](GameSpace* s, Handle h) { Scene::Get<Core::Transform>(s, h, EComponent::Transform)->GetTranslation()->z = inf; }, false},
      {"glow set", [&](GameSpace* s, Handle h) { Scene::Get<EmissiveComponent>(s, h, EComponent::EmissiveComponent)->SetEmittedColor(float4(0, nan, 0, 1)); }, true},
      {"glow from a file", [&](GameSpace* s, Handle h) { Scene::Get<EmissiveComponent>(s, h, EComponent::EmissiveComponent)->m_emittedColor.x = inf; }, true},
  };
  // The cases above only define their functions. These use the scene when they are called, which
  // is after this line has created it.
  Start();
  const ResourceHandle batch = Created("CreateVertexBuffer", 0);
  const ResourceHandle material = Created("CreateConstantBuffer", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty engine. Otherwise the lights of the case before would be
    // counted too.
    scene->Clear();
    GameSpace* space = scene->NewSpace("Lights");
    // A good light is always present, so each view still draws a batch and the count tells whether
    // the spoiled one was left out: 2 with it, 1 without.
    Handle steady = scene->Add(space, "Steady", {0, 0, 5})->m_handle;
    scene->Attach<PointLight>(space, steady, EComponent::PointLight)->m_RangeAttenuation = float2(5, 1);
    scene->Initialize(space, steady);
    Handle spoiled = scene->Add(space, "Spoiled", {1, 0, 5})->m_handle;
    auto* light = scene->Attach<PointLight>(space, spoiled, EComponent::PointLight);
    light->m_LightColor = float4(1, 1, 1, 1);
    light->m_RangeAttenuation = float2(5, 1);
    auto* r = scene->Attach<Renderable>(space, spoiled, EComponent::Renderable);
    r->m_ModelName = "Cube";
    scene->Attach<EmissiveComponent>(space, spoiled, EComponent::EmissiveComponent)->m_emittedColor = float4(1, 0, 0, 1);
    // The value is spoiled after the components are attached and before Initialize, so
    // initialisation meets it as it would meet one read from a file.
    c.spoil(space, spoiled);
    scene->Initialize(space, spoiled);
    recorder->ClearCalls();
    // Several frames let the flicker move, so a bad value that arises only during an update is
    // caught as well.
    scene->Frames(3);
    std::vector<int64_t> draws;
    for (const RecordedCall& call : recorder->Calls()) {
      if (call.name == "Draw") draws.push_back(call.values[0]);
      if (call.name == "UpdateResource" && call.handle == batch)
        for (size_t k = 0; k < 2; ++k) {
          // Two records are read even when one light is drawn. The upload always has the full
          // buffer size, so this stays in bounds, and whatever the unused record holds must be
          // finite too.
          PointLightVertex v;
          std::memcpy(&v, call.bytes.data() + k * sizeof v, sizeof v);
          EXPECT_TRUE(IsFinite(v.colour) && IsFinite(v.position) && IsFinite(v.range)) << "record " << k;
        }
      if (call.name == "UpdateResource" && call.handle == material) {
        MaterialRecord m;
        std::memcpy(&m, call.bytes.data(), sizeof m);
        EXPECT_TRUE(IsFinite(m.emissive));
      }
    }
    // Three frames of four views give 12 draws, one batch each.
    EXPECT_EQ(draws, std::vector<int64_t>(12, c.drawn ? 2 : 1));
  }
}

TEST_F(Recorded, AHiddenSpaceIsNotDrawnButItsLightsParticlesAndEffectsGoOn) {
  Start();
  GameSpace* space = scene->NewSpace("Hidden");
  Handle h = scene->Add(space, "Thing", {0, 0, 5})->m_handle;
  scene->Attach<Renderable>(space, h, EComponent::Renderable)->m_ModelName = "Cube";
  scene->Attach<PointLight>(space, h, EComponent::PointLight)->m_RangeAttenuation = float2(5, 1);
  // Without variance all particles get the same lifetime, which keeps the number drawn at a fixed
  // 100.
  scene->Attach<ParticleSystem>(space, h, EComponent::ParticleSystem)->m_particleLifeTimeVariance = 0.0f;
  scene->Attach<Levitate>(space, h, EComponent::Levitate);
  scene->Initialize(space, h);
  // The space is hidden only after its object is initialised, so the components are ready and only
  // the drawing of surfaces should stop.
  space->SetHidden(true);
  recorder->ClearCalls();
  scene->Frames(1);
  std::vector<int64_t> indexed;
  for (const RecordedCall& c : recorder->CallsNamed("DrawIndexed")) indexed.push_back(c.values[0]);
  EXPECT_EQ(std::count(indexed.begin(), indexed.end(), 36), 0);  // no cube
  EXPECT_EQ(recorder->Count("Draw"), 4u);                       // the light, once a view
  EXPECT_EQ(std::count(indexed.begin(), indexed.end(), 100 * 6), 3);  // particles from the second update on
  // An offset above zero shows that the effect was updated although its space is hidden.
  EXPECT_GT(Scene::Get<Levitate>(space, h, EComponent::Levitate)->GetOffset(), 0.0f);
}

TEST_F(Recorded, ASpentSystemSetsItsBlendButIsNeitherUpdatedNorDrawn) {
  Start();
  GameSpace* space = scene->NewSpace("Test");
  Handle h = scene->Add(space, "Spent", {0, 0, 0})->m_handle;
  auto* system = scene->Attach<ParticleSystem>(space, h, EComponent::ParticleSystem);
  system->m_systemIsLooping = false;
  system->m_systemLifeTime = 0.0f;
  system->m_particleBlendMode = Kivo::Additive;
  scene->Initialize(space, h);
  recorder->ClearCalls();
  scene->Frames(1);
  EXPECT_EQ(recorder->Count("SetBlendMode") > 0, true);
  std::vector<int64_t> blends;
  for (const RecordedCall& c : recorder->CallsNamed("SetBlendMode")) blends.push_back(c.values[0]);
  // The blend mode is set once for each of the four views, even though no draw of this system
  // follows.
  EXPECT_EQ(std::count(blends.begin(), blends.end(), Kivo::Additive), 4);
  // The first recorded value of an upload is its size in bytes, and kImageBytes is the size of a
  // particle upload. No upload of that size means that the system was not updated.
  for (const RecordedCall& c : recorder->CallsNamed("UpdateResource"))
    EXPECT_NE(c.values[0], ParticleSystem::kImageBytes);
  // The component is fetched again by handle, not through the pointer from before the frame. A
  // lifetime of exactly 0 shows that no time was taken off it.
  system = Scene::Get<ParticleSystem>(space, h, EComponent::ParticleSystem);
  EXPECT_EQ(system->m_systemLifeTime, 0.0f);
  EXPECT_FALSE(system->GetParticles()[0].alive);
}

TEST_F(Recorded, TheGlowIsTheEmissiveColourTimesTheFadeAlphaIncluded) {
  Start();
  GameSpace* space = scene->NewSpace("Test");
  Handle h = scene->Add(space, "Thing", {0, 0, 5})->m_handle;
  scene->Attach<Renderable>(space, h, EComponent::Renderable)->m_ModelName = "Cube";
  scene->Attach<EmissiveComponent>(space, h, EComponent::EmissiveComponent)->m_emittedColor =
      float4(0.8f, 0.4f, 0.2f, 1.0f);
  auto* fade = scene->Attach<Fade>(space, h, EComponent::Fade);
  fade->m_opacity = 0.5f;
  // With its update off, the fade keeps the opacity at 0.5, which makes the expected colour exact.
  fade->m_update = false;
  scene->Initialize(space, h);
  const ResourceHandle material = Created("CreateConstantBuffer", 2);
  recorder->ClearCalls();
  scene->Frames(1);
  // Counts the records that were compared, since the loop would also pass if no upload matched.
  // One surface in four views gives four.
  int checked = 0;
  for (const RecordedCall& c : recorder->CallsNamed("UpdateResource")) {
    if (c.handle != material) continue;
    ASSERT_EQ(c.bytes.size(), 36u);
    float emissive[4];
    // The emissive colour begins after the first 16 bytes of the record.
    std::memcpy(emissive, &c.bytes[16], sizeof emissive);
    // Each channel is halved: 0.8 becomes 0.4, and the alpha goes from 1 to 0.5 in the same way.
    EXPECT_FLOAT_EQ(emissive[0], 0.4f);
    EXPECT_FLOAT_EQ(emissive[1], 0.2f);
    EXPECT_FLOAT_EQ(emissive[2], 0.1f);
    EXPECT_FLOAT_EQ(emissive[3], 0.5f);
    ++checked;
  }
  EXPECT_EQ(checked, 4);
}

TEST_F(Recorded, ParticlesAgeFourTimesAFrameInTheSplitView) {
  Start();
  GameSpace* space = scene->NewSpace("Test");
  Handle h = scene->Add(space, "Emitter", {0, 0, 0})->m_handle;
  auto* system = scene->Attach<ParticleSystem>(space, h, EComponent::ParticleSystem);
  // Ten seconds is far longer than the two frames of this test, so no particle dies and starts
  // again at age 0.
  system->m_particleLifeTime = 10.0f;
  system->m_particleLifeTimeVariance = 0.0f;
  scene->Initialize(space, h);
  scene->Frames(1);  // the first update spawns; three more age them
  const float dt = 0.016666667f;
  EXPECT_NEAR(Scene::Get<ParticleSystem>(space, h, EComponent::ParticleSystem)->GetParticles()[0].age, 3 * dt, 1e-6);
  scene->Frames(1);
  // The second frame adds four more updates, one for each view, so 3 + 4 = 7 steps of 1/60 s,
  // about 0.117 s.
  EXPECT_NEAR(Scene::Get<ParticleSystem>(space, h, EComponent::ParticleSystem)->GetParticles()[0].age, 7 * dt, 1e-6);
}

// Every camera looks along +z from the origin. Cubes apart from each other
// are drawn nearest first; the two that overlap keep their pool order.
TEST_F(Recorded, SurfacesAreDrawnNearestFirstUnlessTheyMayCoincide) {
  Start();
  GameSpace* space = scene->NewSpace("Test");
  // The last two cubes lie half a unit apart and overlap. They must stay as 30 before 29.5
  // although 29.5 is nearer, because a changed order could change which of two coinciding faces is
  // seen.
  const float poolOrder[] = {20.0f, 5.0f, 12.0f, 30.0f, 29.5f};
  for (float z : poolOrder) {
    Handle h = scene->Add(space, "Cube", {0, 0, z})->m_handle;
    scene->Attach<Renderable>(space, h, EComponent::Renderable)->m_ModelName = "Cube";
    scene->Initialize(space, h);
  }
  const ResourceHandle object = Created("CreateConstantBuffer", 1);
  recorder->ClearCalls();
  scene->Frames(1);
  std::vector<float> drawn;
  for (const RecordedCall& c : recorder->CallsNamed("UpdateResource")) {
    // Only uploads of a whole matrix to the object buffer are looked at.
    if (c.handle != object || c.bytes.size() != sizeof(matrix4)) continue;
    matrix4 world;
    std::memcpy(&world, c.bytes.data(), sizeof world);
    // Row 2, column 3 holds the z of the translation. All the cubes have a z above zero, so
    // matrices with 0 there belong to other draws and are skipped.
    if (world[2][3] != 0.0f) drawn.push_back(world[2][3]);
  }
  // This makes sure that resize below shortens the list and does not pad it with zeros.
  ASSERT_GE(drawn.size(), 5u);
  drawn.resize(5);  // the first view
  EXPECT_EQ(drawn, (std::vector<float>{5.0f, 12.0f, 20.0f, 30.0f, 29.5f}));
}

// A clear is a pass over a whole float target: a frame clears a target only
// when a pass will read what the clear leaves there. Surfaces write all six
// G-buffer targets; the lights read NORMAL only where POSITION holds a
// surface of the frame, nothing reads SPECULAR, and surfaces leave SKYDOME
// at zero (only the editor's sky colours it). The second depth buffer is
// never bound.
TEST_F(Recorded, ATargetIsClearedOnlyWhenAPassReadsWhatTheClearLeaves) {
  Start();
  GameSpace* space = scene->NewSpace("Test");
  Handle h = scene->Add(space, "Thing", {0, 0, 5})->m_handle;
  scene->Attach<Renderable>(space, h, EComponent::Renderable)->m_ModelName = "Cube";
  scene->Attach<PointLight>(space, h, EComponent::PointLight)->m_RangeAttenuation = float2(5, 1);
  scene->Attach<Physics::BoxCollider>(space, h, EComponent::BoxCollider);
  scene->Initialize(space, h);
  KivoGraphics& g = scene->Graphics();
  // Leads from a handle back to its target's name. A cleared target that is not in the map would
  // enter the set as an empty name and fail the comparison.
  std::map<std::pair<int, int>, std::string> names;
  for (const char* n : {"POSITION", "NORMAL", "DIFFUSED", "SPECULAR", "EMITTED", "SKYDOME", "LIGHT", "DEBUGDRAW",
                        "EDITOR", "AWESOMIUM", "PARTICLE"})
    names[{g.FindRenderTarget(n).type, g.FindRenderTarget(n).index}] = n;
  const ResourceHandle secondDepth = Created("CreateDepthBuffer", 1);
  // Runs one frame and returns the names of what it cleared, whether by single calls or by lists.
  // A set is enough, since the test asks which targets are cleared and not how often.
  auto clearedInAFrame = [&] {
    recorder->ClearCalls();
    scene->Frames(1);
    std::set<std::string> cleared;
    for (const RecordedCall& c : recorder->Calls()) {
      if (c.name == "ClearRenderTarget") cleared.insert(names[{c.handle.type, c.handle.index}]);
      if (c.name == "ClearRenderTargets")
        for (const ResourceHandle& t : c.handles) cleared.insert(names[{t.type, t.index}]);
      // No expected set contains this name, so a clear of the second depth buffer fails whichever
      // frame it happens in.
      if (c.name == "ClearDepthBuffer" && c.handle == secondDepth) cleared.insert("second depth buffer");
    }
    return cleared;
  };
  using Names = std::set<std::string>;
  // These four are cleared in every frame. The rows below add the targets that still hold
  // something from an earlier frame.
  const Names lit = {"POSITION", "DIFFUSED", "EMITTED", "LIGHT"};
  auto with = [](Names names, std::initializer_list<const char*> more) {
    names.insert(more.begin(), more.end());
    return names;
  };
  // The rows are consecutive frames of one scene, and each depends on those before it, so they
  // cannot be reordered. Outlines turned on in the third row are first drawn in the fourth, which
  // leaves something in DEBUGDRAW for the fifth to clear. After the switch-off the last outlines
  // are still drawn once, so one more clear follows before the target counts as empty.
  const struct {
    const char* step;
    bool editor, debugDraw;
    Names cleared;
  } kFrames[] = {
      {"the first frame: nothing is known to hold zeros", false, false,
       with(lit, {"SKYDOME", "PARTICLE", "DEBUGDRAW"})},
      {"a steady frame", false, false, lit},
      {"outlines on: they are added", false, true, lit},
      {"the outlines are drawn", false, true, lit},
      {"outlines drawn the frame before", false, true, with(lit, {"DEBUGDRAW"})},
      {"outlines off: the last ones are drawn", false, false, with(lit, {"DEBUGDRAW"})},
      {"none drawn since the clear", false, false, with(lit, {"DEBUGDRAW"})},
      {"a steady frame again", false, false, lit},
      {"the editor's view", true, false, lit},
      {"the sky drawn the frame before", true, false, with(lit, {"SKYDOME"})},
      {"four views after the sky", false, false, with(lit, {"SKYDOME"})},
      {"four views again", false, false, lit},
  };
  for (const auto& frame : kFrames) {
    Platform::SetEditorOn(frame.editor);
    // Debug drawing can only be toggled, so it is touched only when the wanted state differs.
    if (g.IsDebugDraw() != frame.debugDraw) g.ToggleDebugDraw();
    EXPECT_EQ(clearedInAFrame(), frame.cleared) << frame.step;
  }
}

TEST_F(Recorded, AStaleTransformSkipsTheRenderableAndTheLight) {
  Start();
  GameSpace* space = scene->NewSpace("Test");
  Handle h = scene->Add(space, "Thing", {0, 0, 5})->m_handle;
  scene->Attach<Renderable>(space, h, EComponent::Renderable)->m_ModelName = "Cube";
  scene->Attach<PointLight>(space, h, EComponent::PointLight)->m_RangeAttenuation = float2(5, 1);
  scene->Initialize(space, h);
  // The transform is removed after Initialize, so the renderable and the light were set up with
  // one and now have to notice that it is gone.
  space->GetGameObject(h)->RemoveComponent(EComponent::Transform);
  recorder->ClearCalls();
  scene->Frames(1);
  for (const RecordedCall& c : recorder->CallsNamed("DrawIndexed")) EXPECT_NE(c.values[0], 36);
  // A draw of zero lights is accepted; what may not happen is that the light is counted.
  for (const RecordedCall& c : recorder->CallsNamed("Draw")) EXPECT_EQ(c.values[0], 0);
}

TEST_F(FrameStates, NothingIsCreatedOrLoadedAfterTheFirstFrame) {
  recorder->ClearCalls();
  // SetUp has already run two frames, so anything made on first use exists. 180 frames are three
  // seconds of game time.
  scene->Frames(180);
  for (const RecordedCall& c : recorder->Calls())
    EXPECT_TRUE(c.name.rfind("Create", 0) != 0 && c.name.rfind("Load", 0) != 0) << c.name;
  // One Present for each frame also proves that the loop above had calls to look at.
  EXPECT_EQ(recorder->Count("Present"), 180u);
}

// ---------------------------------------------------------------- the real back end

TEST(LoadingPicture, TheBackBufferShowsItAfterLoading) {
  RunFolder folder;
  // The window has the size of the picture, so pixels can be compared one to one without scaling.
  Scene scene(HeadlessRenderer(int2(1366, 768)), int2(1366, 768));
  int w = 0, h = 0;
  const std::vector<uint8_t> shown = BackBuffer(scene.Graphics(), &w, &h);
  int pw = 0, ph = 0, channels = 0;
  // The path is relative to the run folder, which is the working directory. The last argument asks
  // for four channels, so both buffers have the same layout.
  stbi_uc* picture = stbi_load("textures/loading/LoadingScreen.png", &pw, &ph, &channels, 4);
  ASSERT_NE(picture, nullptr);
  // The sizes must agree before the loop, which uses one index for both buffers.
  ASSERT_EQ(w, pw);
  ASSERT_EQ(h, ph);
  int worst = 0;
  // Every fourth byte is alpha and is left out; the colours may differ by one step of 255 for
  // rounding.
  for (size_t i = 0; i < shown.size(); ++i)
    if (i % 4 != 3) worst = std::max(worst, std::abs(static_cast<int>(shown[i]) - static_cast<int>(picture[i])));
  stbi_image_free(picture);
  if (worst > 1) stbi_write_png("/tmp/gs-loading-shown.png", w, h, 4, shown.data(), w * 4);
  EXPECT_LE(worst, 1);
}

// Leaving out what a view cannot show changes no pixel of it.
TEST(Culling, ACulledFrameEqualsAnUnculledOne) {
  // A real level needs the game's own files, so this test runs in the game's folder and not in a
  // scratch one.
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  Scene scene(HeadlessRenderer(int2(320, 180)), int2(320, 180));
  scene.GetEngine().LoadLevel("Level3");
  scene.Aim(0, {-23, 3, -23}, {0, 1, 0});
  scene.Aim(1, {23, 3, -23}, {5, 1, 8});
  scene.Aim(2, {0, 6, 0}, {-30, 2, 30});
  scene.Aim(3, {10, 12, 10}, {0, 0, 0});
  scene.Graphics().ToggleDebugDraw();
  scene.Frames(3);
  SetGamePaused(true);  // particles and effects hold still
  // Outlines appear one frame after they are added, so two frames after the pause let the picture
  // settle before it is read.
  scene.Frames(2);
  const std::vector<uint8_t> culled = BackBuffer(scene.Graphics());
  // More than 50 objects have to be left out; otherwise the comparison would prove little.
  EXPECT_GT(scene.Graphics().GetFrameCounts().culled, 50);
  scene.Graphics().SetCulling(false);
  // Again two frames, so that both pictures are taken at the same distance from the last change.
  scene.Frames(2);
  EXPECT_EQ(scene.Graphics().GetFrameCounts().culled, 0);
  const std::vector<uint8_t> whole = BackBuffer(scene.Graphics());
  ASSERT_EQ(culled.size(), whole.size());
  size_t differing = 0;
  // The comparison is exact, byte for byte, which works because the paused scene and the cameras
  // are the same in both pictures.
  for (size_t i = 0; i < whole.size(); ++i) differing += culled[i] != whole[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u);
}

TEST(LoadingReports, AFileThatDoesNotLoadIsReportedOnceAndLeftOut) {
  RunFolder folder;
  folder.PutText("textures/normal/Empty.png", "");
  folder.PutText("textures/normal/Garbage.png", "not a picture at all");
  folder.PutText("models/Broken.kivo", "ovik but nothing more of use");
  // Descriptor 2 is the standard error stream. The capture starts before the scene, since the
  // reports are written while it loads.
  TestSupport::CaptureFd err(2);
  {
    // The inner block ends the scene before the capture stops, so anything written at shutdown is
    // counted too.
    Scene scene(HeadlessRenderer(int2(64, 64)), int2(64, 64));
    EXPECT_FALSE(scene.Graphics().FindTexture("Empty").IsValid());
    EXPECT_FALSE(scene.Graphics().FindTexture("Garbage").IsValid());
  }
  const std::string text = err.Stop();
  for (const char* file : {"textures/normal/Empty.png", "textures/normal/Garbage.png", "models/Broken.kivo"}) {
    size_t count = 0;
    // The search goes on one character after each match until none is left. Exactly one match is
    // wanted: zero means a silent failure, two a repeated report.
    for (size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << file << "\n" << text;
  }
}

}  // namespace
}  // namespace gfxtest
