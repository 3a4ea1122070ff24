// The graphics system's construction, loading, teardown and the services
// other systems call.
//
//   construction and teardown
//   PostInit: the seventeen steps of loading
//   loading helpers: loading picture, default texture, targets, shaders,
//                    primitives, models, texture folders
//   services: textures by name, cameras, the resize message
#include "graphics/KivoGraphics.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "Base/util/debug/ReportAssert.h"
#include "Base/util/file/File.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "graphics/GeometryGenerator.h"
#include "graphics/GraphicsTypes.h"
#include "graphics/ModelLoader.h"
#include "graphics/ParticleSystem.h"
#include "graphics/UpperLinks.h"
#include "graphics/dx11/KivoDX11.h"
#include "platform/Window.h"

KivoGraphics* g_pKivoGraphics = nullptr;
const bool g_bGraphicsEffects = true;

namespace {

using Kivo::ResourceHandle;

constexpr float kFieldOfView = kPi / 3.0f;  // horizontal, radians
constexpr float kNearClip = 1.0f;
constexpr float kFarClip = 20000.0f;
constexpr int kDefaultTextureSize = 512;
constexpr int kCameras = 5;
constexpr uint32_t kLightBufferBytes = KivoGraphics::kLightBatch * sizeof(PointLightVertex);

// Constant buffers: camera, object, material, screen, particles.
constexpr uint32_t kConstantBufferBytes[5] = {ViewManager::kCameraBufferBytes, sizeof(matrix4),
                                              sizeof(MaterialRecord), ViewManager::kScreenBufferBytes,
                                              ParticleSystem::kImageBytes};

const char* const kTargetNames[] = {"POSITION", "NORMAL", "DIFFUSED", "SPECULAR", "EMITTED", "SKYDOME",
                                    "LIGHT",    "DEBUGDRAW", "EDITOR", "AWESOMIUM", "PARTICLE"};

std::vector<Kivo::InputElement> MeshLayout() {
  return {{"POSITION", Kivo::R32G32B32_FLOAT, false}, {"NORMAL", Kivo::R32G32B32_FLOAT, false},
          {"TANGENT", Kivo::R32G32B32_FLOAT, false},  {"BITANGENT", Kivo::R32G32B32_FLOAT, false},
          {"TEXTURE", Kivo::R32G32_FLOAT, false},     {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};
}

std::vector<Kivo::InputElement> Layout2D() {
  return {{"POSITION", Kivo::R32G32B32_FLOAT, false},
          {"COLOR", Kivo::R32G32B32A32_FLOAT, false},
          {"UV", Kivo::R32G32_FLOAT, false}};
}

std::vector<Kivo::InputElement> LineLayout() {
  return {{"POSITION", Kivo::R32G32B32A32_FLOAT, false}, {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};
}

std::vector<Kivo::InputElement> PointLightLayout() {
  return {{"COLOR", Kivo::R32G32B32A32_FLOAT, false},
          {"POSITION", Kivo::R32G32B32A32_FLOAT, false},
          {"CENTER", Kivo::R32G32B32A32_FLOAT, false},
          {"RANGE", Kivo::R32G32_FLOAT, false},
          {"PAD", Kivo::R32G32_FLOAT, false}};
}

// A file's name without its folder.
std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the name ends in the extension (".png"), in any case: names on
// disk are matched the way the game's content has always been found.
bool HasExtension(const std::string& name, const char* extension) {
  const std::string ext(extension);
  if (name.size() <= ext.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - ext.size() + i])) !=
        std::tolower(static_cast<unsigned char>(ext[i])))
      return false;
  return true;
}

// The file names of a folder that end in the extension, sorted by name.
std::vector<std::string> ListFiles(const std::string& folder, const char* extension) {
  std::vector<std::string> names;
  for (const std::string& entry : ListDirectory(folder)) {
    std::string name = FileName(entry);
    if (HasExtension(name, extension)) names.push_back(std::move(name));
  }
  return names;
}

void Announce(void (*add)(const std::string&), const std::string& name) {
  if (add) add(name);
}

}  // namespace

// ------------------------------------------------------------ construction and teardown

KivoGraphics::KivoGraphics(HWND window) : KivoGraphics(window, std::make_shared<Kivo::KivoDX11>(), int2(1, 1)) {}

KivoGraphics::KivoGraphics(HWND window, std::shared_ptr<Kivo::Renderer> renderer, const int2& sizeWithoutWindow)
    : m_hWnd(window),
      m_renderer(std::move(renderer)),
      m_debugLines(DebugLineBatch::kGameCapacity),
      m_sizeWithoutWindow(sizeWithoutWindow) {
  g_pKivoGraphics = this;
}

KivoGraphics::~KivoGraphics() {
  Kivo::Renderer* renderer = m_renderer.get();
  m_meshTable.ReleaseAll(renderer);
  if (renderer)
    for (auto& entry : m_textures) renderer->ReleaseResource(entry.second);
  m_textures.clear();
  // The rest goes with the renderer, which is released last (the members'
  // own destructors run after this body, the renderer pointer among them).
  if (g_pKivoGraphics == this) {
    g_pKivoGraphics = nullptr;
    ParticleSystem::ForgetIndexBuffer();
  }
}

// ------------------------------------------------------------ PostInit

void KivoGraphics::PostInit() {
  const auto started = std::chrono::steady_clock::now();
  if (!m_renderer) {
    // Without a renderer (headless matches): the creators and the cameras.
    RegisterCreators();
    for (int i = 1; i < kCameras; ++i) m_viewManager.AddCamera();
    return;
  }
  Kivo::Renderer& r = *m_renderer;
  RegisterCreators();                                // 1
  r.SetClearColor(float4(0.0f, 0.0f, 0.0f, 1.0f));   // 2
  m_fov = kFieldOfView;                              // 3
  r.SetWindow(&m_hWnd);                              // 4
  r.Initialize();
  const int2 client = ClientSize();                  // 5
  m_windowSize = float2(static_cast<float>(client.x), static_cast<float>(client.y));
  for (int i = 1; i < kCameras; ++i) m_viewManager.AddCamera();  // 6 (five viewports are fixed)
  SetupViewports();                                  // 7
  ResourceHandle* buffers[5] = {&m_cameraBuffer, &m_objectBuffer, &m_materialBuffer, &m_screenBuffer,
                                &m_particleBuffer};
  for (int i = 0; i < 5; ++i) r.CreateConstantBuffer(*buffers[i], kConstantBufferBytes[i]);  // 8
  r.CreateVertexBuffer(m_lightVertexBuffer, Kivo::Dynamic, kLightBufferBytes, nullptr);
  for (uint32_t i = 0; i < 5; ++i) r.SetConstantBuffer(i, *buffers[i], Kivo::VertexShader);
  for (uint32_t i = 0; i < 5; ++i) r.SetConstantBuffer(i, *buffers[i], Kivo::PixelShader);
  ShowLoadingScreen();                               // 9
  r.Present();
  CreateDefaultTexture();                            // 10
  CreateMissingTextureMarker();
  CreateTargets();                                   // 11
  CompileShaders();                                  // 12
  m_batch2D.SetRenderer(&r);                         // 13
  m_debugLines.Bind(&r, m_viewManager.GetActiveCamera());
  r.LoadFont(ResourceHandle(), "Arial");             // 14
  BuildPrimitives();                                 // 15
  LoadModels();
  LoadTextureFolder("normal/", ".png", true);
  LoadTextureFolder("normal/", ".jpg", true);
  LoadTextureFolder("emissive/", ".png", false);
  r.SetPrimitiveTopology(Kivo::TriangleList);        // 16
  m_clipRange = float2(kNearClip, kFarClip);         // 17

  ResolveNames();
  m_lightBatch.assign(kLightBatch, PointLightVertex{});
  m_lights.reserve(kLightBatch);
  m_postInitMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

int2 KivoGraphics::ClientSize() const {
  int2 size = m_sizeWithoutWindow;
  if (m_hWnd) {
    if (g_pWindow && g_pWindow->GetHandle() == m_hWnd) {
      size = int2(g_pWindow->GetWidth(), g_pWindow->GetHeight());
    } else {
      RECT rect{0, 0, 0, 0};
      GetClientRect(m_hWnd, &rect);
      size = int2(rect.right - rect.left, rect.bottom - rect.top);
    }
  }
  // A minimised window has no area; the projections divide by its size.
  return int2(std::max(1, size.x), std::max(1, size.y));
}

void KivoGraphics::RegisterCreators() {
  if (g_pFactory) RegisterGraphicsCreators(*g_pFactory);
}

// ------------------------------------------------------------ loading helpers

void KivoGraphics::ShowLoadingScreen() {
  Kivo::Renderer& r = *m_renderer;
  ResourceHandle vs, ps, texture;
  r.CreateVertexShader(vs, "shaders/LoadingVS.hlsl", MeshLayout(), false, "main");
  r.CreatePixelShader(ps, "shaders/LoadingPS.hlsl", false, "main");
  Model quad;
  GeometryGenerator::CreateFullscreenQuad(quad.m_mesh);
  quad.m_subMeshes.push_back(quad.m_mesh);
  quad.CreateBuffers(&r);
  r.LoadTexture(texture, "textures/loading/LoadingScreen.png", true);
  if (!texture.IsValid()) REPORT("Cannot load the loading picture textures/loading/LoadingScreen.png");

  r.SetVertexShader(vs);
  r.SetPixelShader(ps);
  // Nothing has chosen a topology yet this early, and without one the
  // picture would not be drawn at all.
  r.SetPrimitiveTopology(Kivo::TriangleList);
  r.SetRenderTarget(r.GetBackBuffer());
  r.SetViewport(m_viewManager.GetViewport(ViewManager::kFullView));
  matrix4 identity;
  identity.SetIdentity();
  r.UpdateResource(m_objectBuffer, &identity, sizeof identity);
  if (!quad.m_buffers.empty()) {
    r.SetVertexBuffer(quad.m_buffers[0].vertexBuffer, sizeof(Vertex));
    r.SetIndexBuffer(quad.m_buffers[0].indexBuffer);
  }
  r.SetTexture(0, texture);
  r.DrawIndexed(quad.GetIndexCount(0), 0, 0);

  const ResourceHandle none;
  r.SetTexture(0, none);
  r.SetVertexShader(none);
  r.SetPixelShader(none);
  r.SetRenderTarget(none);
  r.ReleaseResource(vs);
  r.ReleaseResource(ps);
  // Nothing draws the picture or its quad again.
  if (texture.IsValid()) r.ReleaseResource(texture);
  quad.ReleaseBuffers(&r);
  quad.Clear();
}

void KivoGraphics::CreateDefaultTexture() {
  // A plain pattern of (x xor y): the sky sphere and every renderable
  // without a texture name show it.
  std::vector<uint8_t> pixels(static_cast<size_t>(kDefaultTextureSize) * kDefaultTextureSize * 4);
  for (int y = 0; y < kDefaultTextureSize; ++y)
    for (int x = 0; x < kDefaultTextureSize; ++x) {
      const int v = (x ^ y) % 256;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kDefaultTextureSize + static_cast<size_t>(x)) * 4];
      p[0] = static_cast<uint8_t>(255 - v);
      p[1] = static_cast<uint8_t>((v + 128) % 256);
      p[2] = static_cast<uint8_t>(v % 128);
      p[3] = 255;
    }
  ResourceHandle handle;
  m_renderer->CreateTexture(handle, pixels.data(), int2(kDefaultTextureSize, kDefaultTextureSize),
                            Kivo::R8G8B8A8_UNORM);
  if (handle.IsValid()) m_textures.emplace("", handle);
}

void KivoGraphics::CreateMissingTextureMarker() {
  const float texel[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  m_renderer->CreateTexture(m_missingTexture, texel, int2(1, 1), Kivo::R32G32B32A32_FLOAT);
}

void KivoGraphics::CreateTargets() {
  for (const char* name : kTargetNames) {
    ResourceHandle handle;
    m_renderer->CreateRenderTarget(handle, Kivo::R32G32B32A32_FLOAT);
    m_renderTargets.emplace(name, handle);
  }
  // Sized like the back buffer.
  const int2 none(0, 0);
  for (ResourceHandle& depth : m_viewManager.m_depthBuffers)
    m_renderer->CreateDepthBuffer(depth, m_renderer->GetBackBuffer(), &none);
}

void KivoGraphics::CompileShaders() {
  Kivo::Renderer& r = *m_renderer;
  struct VertexShaderFile {
    const char* file;
    std::vector<Kivo::InputElement> layout;
  };
  const VertexShaderFile vertexShaders[] = {
      {"Graphics3DVS.hlsl", MeshLayout()},      {"CompositeVS.hlsl", MeshLayout()},
      {"Graphics2DVS.hlsl", Layout2D()},        {"LineVS.hlsl", LineLayout()},
      {"PointLightVS.hlsl", PointLightLayout()}, {"UserInterfaceVS.hlsl", MeshLayout()},
      {"particleSystemVS.hlsl", MeshLayout()}};
  const char* const geometryShaders[] = {"PointLightGS.hlsl"};
  const char* const pixelShaders[] = {"Graphics3DPS.hlsl",  "CompositePS.hlsl",    "CompositePSDark.hlsl",
                                      "Graphics2DPS.hlsl",  "LinePS.hlsl",         "PointLightPS.hlsl",
                                      "UserInterfacePS.hlsl", "particleSystemPS.hlsl"};
  const std::string folder = "shaders/";

  std::vector<ResourceHandle> handles;
  for (const VertexShaderFile& s : vertexShaders) {
    handles.emplace_back();
    r.CreateVertexShader(handles.back(), folder + s.file, s.layout, false, "main");
  }
  for (size_t i = 0; i < handles.size(); ++i) m_vertexShaders.emplace(vertexShaders[i].file, handles[i]);

  handles.clear();
  for (const char* file : geometryShaders) {
    handles.emplace_back();
    r.CreateGeometryShader(handles.back(), folder + file, false, "main");
  }
  for (size_t i = 0; i < handles.size(); ++i) m_geometryShaders.emplace(geometryShaders[i], handles[i]);

  handles.clear();
  for (const char* file : pixelShaders) {
    handles.emplace_back();
    r.CreatePixelShader(handles.back(), folder + file, false, "main");
  }
  for (size_t i = 0; i < handles.size(); ++i) m_pixelShaders.emplace(pixelShaders[i], handles[i]);
}

void KivoGraphics::BuildPrimitives() {
  struct Primitive {
    const char* name;
    void (*build)(SubMesh&);
  };
  const Primitive primitives[] = {
      {"Cube", [](SubMesh& m) { GeometryGenerator::CreateBox(1.0f, 1.0f, 1.0f, m); }},
      {"Quad", [](SubMesh& m) { GeometryGenerator::CreateFullscreenQuad(m); }},
      {"Grid", [](SubMesh& m) { GeometryGenerator::CreateGrid(1.0f, 1.0f, 10, 10, m); }},
      {"Sphere", [](SubMesh& m) { GeometryGenerator::CreateSphere(1.0f, 20, 20, m); }},
      {"GeoShpere", [](SubMesh& m) { GeometryGenerator::CreateGeosphere(1.0f, 2, m); }},
      {"Cylinder", [](SubMesh& m) { GeometryGenerator::CreateCylinder(0.5f, 0.5f, 1.0f, 20, 20, m); }},
  };
  for (const Primitive& p : primitives) {
    auto* model = new Model();
    p.build(model->m_mesh);
    model->m_subMeshes.push_back(model->m_mesh);
    model->CreateBuffers(m_renderer.get());
    if (!m_meshTable.Insert(p.name, model)) {
      model->Clear();
      delete model;
    }
    Announce(Kivo::Upper().AddModelName, p.name);
  }
}

void KivoGraphics::LoadModels() {
  // One budget for the mesh data of every model, however many files there are.
  ModelBudget budget;
  for (const std::string& file : ListFiles("models/", ".kivo")) {
    const std::string stem = StripExtension(file);
    // The name as listed: "Ball.KIVO" is not "Ball.kivo" on every file system.
    Model* model = ModelLoader::GetInstance()->Load("models/" + file, m_renderer.get(), nullptr, &budget);
    // A file that cannot be read at all was reported by the reader.
    if (model && !m_meshTable.Insert(stem, model)) {
      // The name is taken (a primitive, or a file differing only in case):
      // the first keeps it, and this one is freed.
      model->ReleaseBuffers(m_renderer.get());
      model->Clear();
      delete model;
    }
    Announce(Kivo::Upper().AddModelName, stem);
  }
}

void KivoGraphics::LoadTextureFolder(const std::string& subfolder, const char* extension, bool normal) {
  for (const std::string& file : ListFiles("textures/" + subfolder, extension)) {
    LoadTexture(file, subfolder);
    const std::string name = StripExtension(file);
    Announce(normal ? Kivo::Upper().AddNormalTextureName : Kivo::Upper().AddEmissiveTextureName, name);
  }
}

// ------------------------------------------------------------ services

void KivoGraphics::LoadTexture(const std::string& fileName, const std::string& subfolder) {
  const std::string path = "textures/" + subfolder + fileName;
  ResourceHandle handle;
  m_renderer->LoadTexture(handle, path, true);
  // The renderer has reported the file and why it did not load; the name
  // stays out of the table, so what asks for it gets the stand-in.
  if (!handle.IsValid()) return;
  // A name already taken keeps its first texture; this one stays loaded.
  m_textures.emplace(StripExtension(fileName), handle);
}

void KivoGraphics::CreateTextureFromMemory(const char* name, const void* pixels, int2 size,
                                           Kivo::DataFormat format) {
  if (!name || !m_renderer) return;
  auto it = m_textures.find(name);
  ResourceHandle handle = it == m_textures.end() ? ResourceHandle() : it->second;
  // A valid handle is rebuilt in place: the entry keeps naming it.
  m_renderer->CreateTexture(handle, pixels, size, format);
  if (handle.IsValid() && it == m_textures.end()) m_textures.emplace(name, handle);
}

const int2* KivoGraphics::GetTextureSize(const std::string& name) {
  static const int2 kNone(0, 0);
  auto it = m_textures.find(name);
  if (it == m_textures.end()) return &kNone;
  const int2* size = m_renderer->GetTextureSize(it->second);
  return size ? size : &kNone;
}

ResourceHandle KivoGraphics::FindTexture(const std::string& name) const {
  auto it = m_textures.find(name);
  return it == m_textures.end() ? ResourceHandle() : it->second;
}

ResourceHandle KivoGraphics::FindRenderTarget(const std::string& name) const {
  auto it = m_renderTargets.find(name);
  return it == m_renderTargets.end() ? ResourceHandle() : it->second;
}

Camera* KivoGraphics::GetCamera(int i) { return m_viewManager.GetCamera(i); }

void KivoGraphics::ReceiveMessage(Core::Message* message) {
  if (!message || message->m_id != Core::kResize) return;
  auto* resize = static_cast<Core::ResizeMessage*>(message);
  if (m_renderer) m_renderer->Resize(static_cast<uint32_t>(resize->m_nWidth), static_cast<uint32_t>(resize->m_nHeight));
  m_bOverlayChanged = true;  // the new buffers hold nothing yet
}
