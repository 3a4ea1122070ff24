// vtool model-info FILE... | --primitives: reads model files with the
// CPU-only reader and prints their sub-meshes, or prints the six built-in
// primitives' counts.
// vtool draw-meshes --shot FILE.png [--size WxH] [--plain]: draws the six
// primitives and every model in models/ on a grid through the real renderer
// (headless), with debug boxes of their bounds and a debug sphere and
// capsule, and writes the back buffer as PNG.
//
// Sections: the primitives and model-info; the draw-meshes shaders; the
// texture names from models.txt; draw-meshes itself.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>
#include <unistd.h>

#include "Command.h"
#include "Core/types/transform/Transform.h"
#include "ModelSource.h"
#include "compat/d3d11/Gl.h"
#include "graphics/Camera.h"
#include "graphics/DebugLineBatch.h"
#include "graphics/GeometryGenerator.h"
#include "graphics/ModelLoader.h"
#include "graphics/dx11/DX11State.h"
#include "graphics/dx11/KivoDX11.h"

namespace {

namespace fs = std::filesystem;

// One built-in shape: the name is printed and used as the item's label, and make fills a SubMesh
// the caller passes in, so model-info can build shapes without a renderer.
struct Primitive {
  const char* name;
  std::function<void(SubMesh&)> make;
};

// The built-in meshes with the arguments the graphics system makes them with.
const std::vector<Primitive>& Primitives() {
  // Built on the first call and shared by both commands. DrawMeshes gives indexes 0 to 5 the back
  // row and matches the name "Quad" to turn that shape, so adding, removing or renaming an entry
  // means changing its layout code too.
  static const std::vector<Primitive> list = {
      {"Cube", [](SubMesh& m) { GeometryGenerator::CreateBox(1, 1, 1, m); }},
      {"Quad", [](SubMesh& m) { GeometryGenerator::CreateFullscreenQuad(m); }},
      {"Grid", [](SubMesh& m) { GeometryGenerator::CreateGrid(1, 1, 10, 10, m); }},
      {"Sphere", [](SubMesh& m) { GeometryGenerator::CreateSphere(1, 20, 20, m); }},
      {"GeoShpere", [](SubMesh& m) { GeometryGenerator::CreateGeosphere(1, 2, m); }},
      {"Cylinder", [](SubMesh& m) { GeometryGenerator::CreateCylinder(0.5f, 0.5f, 1, 20, 20, m); }},
  };
  return list;
}

// Only widens lo and hi and never resets them, so calls over several sub-meshes add up to one
// common box. The caller has to seed lo with FLT_MAX and hi with -FLT_MAX; a mesh without vertices
// leaves both as they were.
void Bounds(const SubMesh& mesh, float3& lo, float3& hi) {
  for (const Vertex& v : mesh.vertices) {
    lo = float3(std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z));
    hi = float3(std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z));
  }
}

// Returns 2 for wrong usage, 1 if a file had a problem and 0 otherwise. The flag is looked at
// first, so files named beside --primitives are not read.
int ModelInfo(const vtool::Args& args) {
  if (vtool::HasFlag(args, "--primitives")) {
    for (const Primitive& p : Primitives()) {
      SubMesh mesh;
      p.make(mesh);
      std::printf("%s %zu %zu\n", p.name, mesh.vertices.size(), mesh.indices.size());
    }
    return 0;
  }
  if (args.empty()) {
    std::fprintf(stderr, "usage: vtool model-info FILE... | --primitives\n");
    return 2;
  }
  int status = 0;
  for (const std::string& path : args) {
    ModelReadResult result;
    // The null renderer keeps this a pure file read. The returned model belongs to the caller, and
    // the unique_ptr frees it before the next file; why a load failed or stopped early comes back
    // in result.
    std::unique_ptr<Model> model(ModelLoader::GetInstance()->Load(path, nullptr, &result));
    const std::string name = fs::path(path).stem().string();
    std::printf("%s: %zu sub-mesh(es)\n", name.c_str(), model ? model->m_subMeshes.size() : size_t{0});
    if (model)
      for (size_t i = 0; i < model->m_subMeshes.size(); ++i) {
        const SubMesh& m = model->m_subMeshes[i];
        float3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        // Without this an empty sub-mesh would print the seeds, about 3.4e38 and its negative, as
        // its bounds.
        if (m.vertices.empty()) lo = hi = float3();
        Bounds(m, lo, hi);
        std::printf("  %zu: %zu vertices, %zu indices, bounds (%.3f %.3f %.3f) .. (%.3f %.3f %.3f)\n", i,
                    m.vertices.size(), m.indices.size(), lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
      }
    // Ordered from worst to mildest, and just one line is printed: no model at all, then a model
    // cut short, then a complete one with faults. The first two explain themselves through
    // problem, the third through fault.
    if (!model) std::printf("  not loaded (%s)\n", result.problem.c_str());
    else if (!result.complete) std::printf("  partial (%s)\n", result.problem.c_str());
    else if (!result.fault.empty()) std::printf("  loaded with faults (%s)\n", result.fault.c_str());
    else std::printf("  ok\n");
    // One bad file fails the whole run, but the loop goes on so the remaining files are still
    // reported.
    if (!model || !result.complete || !result.fault.empty()) status = 1;
  }
  return status;
}

// ------------------------------------------------------------ draw-meshes

// Lit by one fixed key light; the diffuse texture times the vertex colour,
// plus the glow mask in a fixed glow colour.
const char* kMeshVS = R"(
cbuffer Camera : register(b0) { float4x4 View; float4x4 View2; float4x4 Projection; float4x4 Projection2; float4x4 ProjView; };
cbuffer Object : register(b1) { float4x4 World; float4x4 NormalWorld; };
struct VSIn { float3 pos : POSITION; float3 normal : NORMAL; float3 tangent : TANGENT; float3 bitangent : BITANGENT;
              float2 uv : TEXTURE; float4 col : COLOR; };
struct VSOut { float4 pos : SV_Position; float3 normal : NORMAL; float2 uv : TEXCOORD0; float4 col : COLOR; };
VSOut main(VSIn i) {
  VSOut o;
  float4 world = mul(float4(i.pos, 1.0), World);
  o.pos = mul(Projection, mul(View, world));
  o.normal = mul(float4(i.normal, 0.0), NormalWorld).xyz;
  o.uv = i.uv;
  o.col = i.col;
  return o;
}
)";

// The light factor runs from 0.32 on faces turned away from the light to 0.32 + 0.78 = 1.10 on
// faces pointing straight at it. Options.x switches both texture reads; when it is 0 the vertex
// colour alone is lit. Glow is added after the lighting, so it stays bright on dark sides. The
// register numbers have to match the slots DrawMeshes binds: t0, t2 and b2.
const char* kMeshPS = R"(
Texture2D Diffuse : register(t0);
Texture2D Glow : register(t2);
SamplerState WrapLinear : register(s6);
cbuffer Look : register(b2) { float4 GlowColour; float4 Options; };
struct PSIn { float4 pos : SV_Position; float3 normal : NORMAL; float2 uv : TEXCOORD0; float4 col : COLOR; };
float4 main(PSIn i) : SV_Target {
  float3 n = normalize(i.normal);
  float3 toLight = normalize(float3(0.45, 0.8, 0.55));
  float light = 0.32 + 0.78 * saturate(dot(n, toLight));
  float4 base = i.col;
  float3 glow = float3(0.0, 0.0, 0.0);
  if (Options.x > 0.5) {
    base *= Diffuse.Sample(WrapLinear, i.uv);
    glow = Glow.Sample(WrapLinear, i.uv).rgb * GlowColour.rgb;
  }
  return float4(base.rgb * light + glow, 1.0);
}
)";

// There is no World matrix here: line vertices must already be in world space with w = 1, since
// the position goes straight into View. The Camera block repeats the one in kMeshVS, and the two
// must change together.
const char* kLineVS = R"(
cbuffer Camera : register(b0) { float4x4 View; float4x4 View2; float4x4 Projection; float4x4 Projection2; float4x4 ProjView; };
struct VSIn { float4 pos : POSITION; float4 col : COLOR; };
struct VSOut { float4 pos : SV_Position; float4 col : COLOR; };
VSOut main(VSIn i) { VSOut o; o.pos = mul(Projection, mul(View, i.pos)); o.col = i.col; return o; }
)";

const char* kLinePS = R"(
struct PSIn { float4 pos : SV_Position; float4 col : COLOR; };
float4 main(PSIn i) : SV_Target { return i.col; }
)";

struct Textures {
  std::string diffuse, normal, glow;
};

// The texture names of each model from the models' text source.
std::map<std::string, Textures> ModelTextures(std::string& error) {
  // Filled only when the source was read and parsed in full. Otherwise it goes back empty and
  // error holds the reason, so the caller has to test error, not the map's size.
  std::map<std::string, Textures> out;
  std::ifstream in(VANTOREL_MODELS_SOURCE, std::ios::binary);
  if (!in) {
    error = std::string("cannot read ") + VANTOREL_MODELS_SOURCE;
    return out;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<mkmodels::ModelSource> models;
  if (!mkmodels::ParseModels(text.str(), models, error)) return out;
  // The order in the source is fixed as diffuse, normal, glow. If a model name occurs twice, the
  // later entry replaces the earlier one.
  for (const auto& m : models) out[m.name] = Textures{m.textures[0], m.textures[1], m.textures[2]};
  return out;
}

// One place on the grid. The model pointer doesn't own anything: the owner sits at the same index
// in DrawMeshes' owned vector. lo and hi have no useful value until the draw loop computes them.
struct Item {
  std::string name;
  Model* model = nullptr;
  float3 scale{1, 1, 1};
  float yaw = 0;  // radians about y
  Textures textures;
  float3 lo, hi;  // bounds in model space
};

matrix4 WorldMatrix(const float3& at, float yaw, const float3& scale) {
  // Column-vector layout: translation in the last column.
  const float c = std::cos(yaw), s = std::sin(yaw);
  // Scale is applied first, then the turn about y, then the move. At yaw 90 degrees c is 0 and s
  // is 1, so with unit scale the point (0, 0, 1) lands at (1, 0, 0) and (1, 0, 0) at (0, 0, -1),
  // each plus at. kMeshVS puts the position on the left of World; that operand order and this
  // layout belong together.
  return matrix4(c * scale.x, 0, s * scale.z, at.x,  //
                 0, scale.y, 0, at.y,                //
                 -s * scale.x, 0, c * scale.z, at.z,  //
                 0, 0, 0, 1);
}

// Wrong usage returns 2 before anything is created. Later problems mostly just set status to 1 and
// let the run continue, so a picture can still be written and shows what did work.
int DrawMeshes(const vtool::Args& args) {
  const std::string shot = vtool::Option(args, "--shot", "");
  if (shot.empty()) {
    std::fprintf(stderr, "usage: vtool draw-meshes --shot FILE.png [--size WxH] [--plain]\n");
    return 2;
  }
  int width = 1366, height = 768;
  const std::string size = vtool::Option(args, "--size", "1366x768");
  // Both numbers must be read, so "800x" is refused. The upper limit also keeps the image at no
  // more than 8192 * 8192 * 4 = 268435456 bytes, which fits the signed GLsizei passed when the
  // pixels are read back.
  if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width < 16 || height < 16 || width > 8192 ||
      height > 8192) {
    std::fprintf(stderr, "draw-meshes: --size wants WxH between 16 and 8192\n");
    return 2;
  }
  const bool plain = vtool::HasFlag(args, "--plain");
  int status = 0;

  std::string error;
  const std::map<std::string, Textures> textures = ModelTextures(error);
  // An unreadable or unparsable source fails the run but doesn't stop it; the models then have no
  // texture names and are drawn with their vertex colours.
  if (!error.empty()) {
    std::fprintf(stderr, "draw-meshes: %s\n", error.c_str());
    status = 1;
  }

  // The process id in the name keeps runs at the same time from overwriting each other's shader
  // files.
  fs::path dir = fs::temp_directory_path() / ("vtool-meshes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The renderer compiles shaders from paths, so the sources have to exist as files. Each stream
  // is a temporary that is flushed and closed at the end of its statement, so the files are
  // complete before they are compiled.
  std::ofstream(dir / "MeshVS.hlsl") << kMeshVS;
  std::ofstream(dir / "MeshPS.hlsl") << kMeshPS;
  std::ofstream(dir / "LineVS.hlsl") << kLineVS;
  std::ofstream(dir / "LinePS.hlsl") << kLinePS;

  {
    // Mesa's software rasterizer: the same picture on every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // The environment variable has to be in place before Initialize brings up GL. Its last
    // argument, 0, leaves a value the user has already set alone. The renderer lives in this inner
    // block so that it is gone before the shader folder is deleted.
    Kivo::KivoDX11 renderer;
    renderer.SetClientSizeWithoutWindow(int2(width, height));
    renderer.Initialize();
    Kivo::DX11State& state = renderer.State();

    Kivo::ResourceHandle meshVs, meshPs, lineVs, linePs;
    // Names the inputs of kMeshVS in the same order: 3 + 3 + 3 + 3 + 2 + 4 = 18 floats, or 72
    // bytes packed end to end. The buffers are bound with a stride of sizeof(Vertex), so a change
    // to Vertex's fields must be repeated here and in VSIn.
    const std::vector<Kivo::InputElement> meshLayout = {
        {"POSITION", Kivo::R32G32B32_FLOAT, false}, {"NORMAL", Kivo::R32G32B32_FLOAT, false},
        {"TANGENT", Kivo::R32G32B32_FLOAT, false},  {"BITANGENT", Kivo::R32G32B32_FLOAT, false},
        {"TEXTURE", Kivo::R32G32_FLOAT, false},     {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};
    const std::vector<Kivo::InputElement> lineLayout = {{"POSITION", Kivo::R32G32B32A32_FLOAT, false},
                                                        {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};
    renderer.CreateVertexShader(meshVs, (dir / "MeshVS.hlsl").string(), meshLayout, false, "main");
    renderer.CreatePixelShader(meshPs, (dir / "MeshPS.hlsl").string(), false, "main");
    renderer.CreateVertexShader(lineVs, (dir / "LineVS.hlsl").string(), lineLayout, false, "main");
    renderer.CreatePixelShader(linePs, (dir / "LinePS.hlsl").string(), false, "main");
    // A valid handle alone doesn't prove that the shader compiled, so the table entry is tested
    // too. The validity tests come first because && stops there, which keeps an invalid index from
    // reaching the tables.
    const bool compiled = meshVs.IsValid() && meshPs.IsValid() && lineVs.IsValid() && linePs.IsValid() &&
                          state.m_vertexShaders[static_cast<size_t>(meshVs.index)].shader &&
                          state.m_pixelShaders[static_cast<size_t>(meshPs.index)].shader &&
                          state.m_vertexShaders[static_cast<size_t>(lineVs.index)].shader &&
                          state.m_pixelShaders[static_cast<size_t>(linePs.index)].shader;
    std::printf("shaders compiled: %s\n", compiled ? "yes" : "NO");
    if (!compiled) status = 1;

    // The primitives first, then every model file, by name.
    std::vector<std::unique_ptr<Model>> owned;
    // Runs in step with owned: each model adds one entry to both, so items[k] and owned[k] are the
    // same model. The clean-up at the end depends on this.
    std::vector<Item> items;
    for (const Primitive& p : Primitives()) {
      owned.emplace_back(new Model());
      Model* m = owned.back().get();
      // The shape is built in m_mesh and copied to m_subMeshes, because the bounds and counts
      // below are taken from m_subMeshes. Both are filled before CreateBuffers is called.
      p.make(m->m_mesh);
      m->m_subMeshes.push_back(m->m_mesh);
      m->CreateBuffers(&renderer);
      Item item;
      item.name = p.name;
      item.model = m;
      // The screen quad faces -z; turned to face the camera.
      if (item.name == "Quad") item.yaw = 3.1415927f;
      items.push_back(item);
    }
    std::vector<fs::path> files;
    // With an error code, a missing models folder gives an empty loop instead of an exception, and
    // the empty list is then reported below.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("models", ec))
      if (entry.path().extension() == ".kivo") files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps each model in the same grid place and the
    // printed lines in the same order from run to run.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
      std::fprintf(stderr, "draw-meshes: no models in %s/models\n", fs::current_path().string().c_str());
      status = 1;
    }
    for (const fs::path& file : files) {
      ModelReadResult result;
      Model* m = ModelLoader::GetInstance()->Load(file.string(), &renderer, &result);
      // A partly read model is still drawn but fails the run. A null one is skipped before either
      // vector grows, which keeps their indexes equal.
      if (!m || !result.complete) status = 1;
      if (!m) continue;
      owned.emplace_back(m);
      Item item;
      item.name = file.stem().string();
      item.model = m;
      // A file with no entry in the text source keeps empty texture names and is drawn untextured.
      auto t = textures.find(item.name);
      if (t != textures.end()) item.textures = t->second;
      if (item.name == "Player") item.scale = float3(1, 2, 1);
      items.push_back(item);
    }

    std::map<std::string, Kivo::ResourceHandle> loaded;
    // Loads each name once and keeps the handle under the name alone, without the folder. A failed
    // load is kept as well, so its message appears once however many models share the texture. An
    // empty name gives a default handle and no message.
    auto texture = [&](const std::string& folder, const std::string& name) {
      if (name.empty()) return Kivo::ResourceHandle();
      auto it = loaded.find(name);
      if (it != loaded.end()) return it->second;
      Kivo::ResourceHandle h;
      renderer.LoadTexture(h, "textures/" + folder + name + ".png", true);
      if (!h.IsValid()) {
        std::fprintf(stderr, "draw-meshes: texture %s not loaded\n", name.c_str());
        status = 1;
      }
      return loaded[name] = h;
    };

    Kivo::ResourceHandle cameraBuffer, objectBuffer, lookBuffer, depth;
    // The three sizes mirror the shaders' cbuffers: five matrices for Camera, two for Object, two
    // float4 for Look.
    renderer.CreateConstantBuffer(cameraBuffer, 5 * sizeof(matrix4));
    renderer.CreateConstantBuffer(objectBuffer, 2 * sizeof(matrix4));
    renderer.CreateConstantBuffer(lookBuffer, 2 * sizeof(float4));
    renderer.CreateDepthBuffer(depth, renderer.GetBackBuffer(), nullptr);

    // One camera above and in front of the grid, looking down at it.
    Camera camera;
    camera.SetPosition(float4(-0.3f, 6.6f, 8.3f, 0.0f));
    // The middle of the view falls 0.78 for each unit it moves along -z, so from height 6.6 it
    // meets the ground after 6.6 / 0.78 = 8.46 units, at z = 8.3 - 8.46 = -0.16. That is close to
    // the middle row at z = 0.
    camera.SetLookDirection(float4(0.0f, -0.78f, -1.0f, 0.0f));
    camera.SyncAxes();
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    camera.SetPerspective(0.74f, aspect, 0.5f, 100.0f);
    // The order must be that of the Camera cbuffer: View, View2, Projection, Projection2,
    // ProjView. The second view and projection simply repeat the first.
    matrix4 cameraImage[5] = {camera.GetView(), camera.GetView(), camera.GetProjection(), camera.GetProjection(),
                              camera.GetProjection() * camera.GetView()};
    renderer.UpdateResource(cameraBuffer, cameraImage, sizeof cameraImage);

    renderer.SetViewport(Kivo::Viewport(0, 0, int2(width, height), 0.0f, 1.0f));
    renderer.SetClearColor(float4(0.11f, 0.12f, 0.16f, 1.0f));
    renderer.ClearBackBuffer();
    renderer.ClearDepthBuffer(depth);
    renderer.SetDepthBuffer(depth);
    renderer.SetDepthTest(true);
    renderer.SetDepthWrite(true);
    renderer.SetRenderTarget(renderer.GetBackBuffer());
    renderer.SetRasterState(Kivo::CullBack);
    renderer.SetPrimitiveTopology(Kivo::TriangleList);
    renderer.SetVertexShader(meshVs);
    renderer.SetPixelShader(meshPs);
    renderer.SetConstantBuffer(0, cameraBuffer, Kivo::VertexShader);
    renderer.SetConstantBuffer(1, objectBuffer, Kivo::VertexShader);
    renderer.SetConstantBuffer(2, lookBuffer, Kivo::PixelShader);

    // Boxes are collected here while the meshes are drawn and sent in one Flush afterwards, so the
    // mesh shaders and states needn't be swapped for each item.
    DebugLineBatch lines(20000);
    lines.Bind(&renderer, &camera);

    // Primitives on the back row, models on the two rows in front; x runs
    // right to left on screen because the camera looks along -z.
    const int perRow = 5;
    const float spacing = 2.15f;
    for (size_t k = 0; k < items.size(); ++k) {
      Item& item = items[k];
      // Indexes 0 to 5 are the primitives, in row 0; after them each five models fill a row. For k
      // = 13, (13 - 6) / 5 = 1 gives row 2 and 7 % 5 = 2 gives the middle place, so x = 0 and z =
      // -2.6 + 2 * 2.6 = 2.6. The six primitives stand a little closer together, from x = 2.5 *
      // 2.15 * 0.92 = 4.945 to -4.945.
      const int row = k < 6 ? 0 : 1 + static_cast<int>((k - 6) / perRow);
      const int inRow = k < 6 ? static_cast<int>(k) : static_cast<int>((k - 6) % perRow);
      const int rowCount = k < 6 ? 6 : perRow;
      const float x = (static_cast<float>(rowCount - 1) * 0.5f - static_cast<float>(inRow)) * spacing * (k < 6 ? 0.92f : 1.0f);
      const float z = -2.6f + static_cast<float>(row) * 2.6f;
      // Seeded anew for each item, then widened over all its sub-meshes, so the box covers the
      // whole model.
      item.lo = float3(FLT_MAX, FLT_MAX, FLT_MAX);
      item.hi = float3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
      size_t vertices = 0, indices = 0;
      for (const SubMesh& m : item.model->m_subMeshes) {
        Bounds(m, item.lo, item.hi);
        vertices += m.vertices.size();
        indices += m.indices.size();
      }
      // Standing on the ground plane y = 0.
      const float3 at(x, -item.lo.y * item.scale.y, z);
      // The height in at cancels the scaled lowest vertex: lo.y = -0.5 with a y scale of 2 lifts
      // the model by 1. A turn about y doesn't change heights, so yaw plays no part in it.
      const matrix4 world = WorldMatrix(at, item.yaw, item.scale);
      // Normals need the inverse scale to stay perpendicular to a stretched surface: a y scale of
      // 2 becomes 0.5 here. The pixel shader normalizes the result, so its length doesn't matter.
      // No scale component may be 0.
      const matrix4 normalWorld =
          WorldMatrix(float3(), item.yaw, float3(1 / item.scale.x, 1 / item.scale.y, 1 / item.scale.z));
      const matrix4 objectImage[2] = {world, normalWorld};
      renderer.UpdateResource(objectBuffer, objectImage, sizeof objectImage);
      const bool textured = !plain && !item.textures.diffuse.empty();
      const float4 look[2] = {float4(0.25f, 0.85f, 1.0f, 1.0f), float4(textured ? 1.0f : 0.0f, 0, 0, 0)};
      renderer.UpdateResource(lookBuffer, look, sizeof look);
      // Slots 0 and 2 are t0 and t2 in kMeshPS. Untextured items leave them as the previous item
      // set them, which has no effect because Options.x is 0 and nothing is sampled.
      if (textured) {
        renderer.SetTexture(0, texture("normal/", item.textures.diffuse));
        renderer.SetTexture(2, texture("emissive/", item.textures.glow));
      }
      for (size_t j = 0; j < item.model->m_buffers.size(); ++j) {
        const MeshBuffers& pair = item.model->m_buffers[j];
        // A sub-mesh without a vertex buffer has nothing to draw; skipping it keeps j in step with
        // the index counts.
        if (!pair.vertexBuffer.IsValid()) continue;
        renderer.SetVertexBuffer(pair.vertexBuffer, sizeof(Vertex));
        renderer.SetIndexBuffer(pair.indexBuffer);
        renderer.DrawIndexed(item.model->GetIndexCount(static_cast<uint32_t>(j)), 0, 0);
      }
      std::printf("%-10s %zu sub-mesh(es), %5zu vertices, %5zu indices, at (%.2f, %.2f)\n", item.name.c_str(),
                  item.model->m_subMeshes.size(), vertices, indices, at.x, at.z);

      // Its bounds as a white debug box.
      Core::Transform box;
      const float3 centre = (item.lo + item.hi) * 0.5f;
      const float3 extent = item.hi - item.lo;
      const float c = std::cos(item.yaw), s = std::sin(item.yaw);
      const float3 scaled(centre.x * item.scale.x, centre.y * item.scale.y, centre.z * item.scale.z);
      // Moves the centre just as WorldMatrix moves a vertex: scale, turn, then shift. The turn
      // matters when the bounds aren't centred on the model's origin; the box would otherwise sit
      // beside a turned model.
      box.m_position.translation =
          float4(at.x + c * scaled.x + s * scaled.z, at.y + scaled.y, at.z - s * scaled.x + c * scaled.z, 1.0f);
      box.m_position.rotation = quaternion(float3(0, 1, 0), item.yaw);
      // The size is the full scaled extent, not half of it, and is not turned, since the transform
      // carries the rotation. That transform dies at the end of this pass, before Flush, so the
      // batch must take what it needs during the call.
      lines.AddBox(float3(extent.x * item.scale.x, extent.y * item.scale.y, extent.z * item.scale.z), &box,
                   float4(1, 1, 1, 1));
    }
    // A debug sphere and capsule in the free front corner, outlines turned to
    // the camera.
    const float4 yellow(1, 1, 0, 1);
    // Both shapes share the last place of row 2, centred at x = -2 * 2.15 = -4.3, which stays free
    // with up to nine models. The sphere covers x from -4.3 to -3.2, the capsule from -5.2 to
    // -4.4. Each centre is one radius above the ground, so they stand on y = 0 like the models.
    lines.AddSphere(float3(-3.75f, 0.55f, 2.6f), 0.55f, yellow);
    lines.AddCapsule(float4(-4.8f, 0.4f, 2.6f, 1.0f), float4(-4.8f, 1.4f, 2.6f, 1.0f), 0.4f, yellow);

    // Lines need their own shaders and topology, and have no faces to cull. All of this has to be
    // set before Flush.
    renderer.SetVertexShader(lineVs);
    renderer.SetPixelShader(linePs);
    renderer.SetPrimitiveTopology(Kivo::LineList);
    renderer.SetRasterState(Kivo::CullNone);
    renderer.SetRenderTarget(renderer.GetBackBuffer());
    lines.Flush();
    std::printf("debug lines: %u vertices\n", lines.GetLineCount());

    // Four bytes per pixel, so 1366 x 768 takes 4196352 bytes. RGBA rows are always a multiple of
    // 4 bytes, so GL's default row alignment adds no padding.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glGetTextureImage(state.m_pBackBufferView->texture->Name(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      static_cast<GLsizei>(pixels.size()), pixels.data());
    // Visits the alpha bytes at 3, 7, 11 and so on, so that alpha left in the back buffer can't
    // make parts of the PNG transparent.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    // GL keeps an error until it is asked for, so this can also show one raised by an earlier call
    // that nobody collected.
    const GLenum glError = glGetError();
    std::printf("GL error: 0x%04X\n", glError);
    if (glError != GL_NO_ERROR) status = 1;
    if (!stbi_write_png(shot.c_str(), width, height, 4, pixels.data(), width * 4)) {
      std::fprintf(stderr, "draw-meshes: cannot write %s\n", shot.c_str());
      status = 1;
    }
    // release hands each model to the table, so the unique_ptrs no longer delete it, and the
    // pointers in items are dead after ReleaseAll. The index in the key keeps names apart: a file
    // called Cube.kivo could otherwise clash with the primitive. This has to happen while the
    // renderer still exists.
    MeshTable table;
    for (size_t k = 0; k < items.size(); ++k) table.Insert(items[k].name + "#" + std::to_string(k), owned[k].release());
    table.ReleaseAll(&renderer);
  }
  fs::remove_all(dir);
  std::printf("draw-meshes: %s\n", status == 0 ? "ok" : "FAILED");
  return status;
}

// These objects are constructed at program start, before main, and that is what makes the two
// commands known by name.
vtool::Register modelInfo{"model-info", "model-info FILE... | --primitives   read model files, list their sub-meshes",
                          ModelInfo};
vtool::Register drawMeshes{"draw-meshes",
                           "draw-meshes --shot FILE.png [--size WxH] [--plain]   draw primitives and models headless",
                           DrawMeshes};

}  // namespace
