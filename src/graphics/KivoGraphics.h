#pragma once
// The graphics system: owns the renderer and every GPU resource the game
// draws with (meshes, textures, shaders and render targets, kept in tables
// by name), the cameras and viewports, the debug-line batch and the
// constant buffers; loads everything once in PostInit behind the loading
// picture, and draws one frame per tick: a deferred frame of four quarter
// views (one full view with the sky while the editor is on) with point
// lights, glowing surfaces, particles, debug outlines and the menu overlay.
//
// The one rule: nothing the frame keeps across frames is a pointer into a
// space. Components are walked in their pools every frame and their
// siblings found by handle; the names the passes use are resolved to
// handles once, at the end of PostInit, so a steady frame allocates nothing
// and creates no GPU resource.
//
// Sections of the implementation:
//   KivoGraphics.cpp        construction, PostInit (loading), teardown, the
//                           services other systems call
//   KivoGraphicsFrame.cpp   Update and the passes, the camera work
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/math/Math.h"
#include "Core/engine/System.h"
#include "compat/win32/Win32.h"
#include "graphics/internal/CommandBatch2D.h"
#include "graphics/DebugLineBatch.h"
#include "graphics/Model.h"
#include "graphics/Renderer.h"
#include "graphics/ViewManager.h"

class Camera;
class PointLight;
class Renderable;
class GameSpace;

namespace Core {
class GameComponent;
}

// The game's presentation: effect animation, the dark composite and the
// menu overlay. Compiled in, on; off gives the plain composite, a debug
// sphere at every light and the editor's free-camera keys.
extern const bool g_bGraphicsEffects;

// One point light as the light pass uploads it (the "point light" input
// layout, 64 bytes).
struct PointLightVertex {
  float4 colour;    // the light's colour
  float4 position;  // its Transform's translation, as stored
  float4 centre;    // (0, 0, 0, 0)
  float2 range;     // (radius, intensity) with the flicker and death offsets
  float2 pad;       // (0, 0)
};
static_assert(sizeof(PointLightVertex) == 64, "a light record is 64 bytes");

// The 36-byte material record of constant buffer b2.
struct MaterialRecord {
  float3 eyePosition;
  float skyFlag = 0.0f;
  float4 emissive;
  float levitation = 0.0f;
};
static_assert(sizeof(MaterialRecord) == 36, "the material record is 36 bytes");

class KivoGraphics : public Core::ISystem {
 public:
  static constexpr int kLightBatch = 1000;  // records per light draw
  static constexpr int kSplitViews = 4;

  // The game: a Direct3D 11 back end drawing into the window.
  explicit KivoGraphics(HWND window);
  // Tests and tools: the renderer to use (the recording renderer, or a
  // headless back end) and, when window is null, the size that stands in
  // for the window's client size. Without a renderer nothing is loaded or
  // drawn: the system keeps its five cameras and animates the effects
  // (headless matches).
  KivoGraphics(HWND window, std::shared_ptr<Kivo::Renderer> renderer, const int2& sizeWithoutWindow);
  ~KivoGraphics() override;
  KivoGraphics(const KivoGraphics&) = delete;
  KivoGraphics& operator=(const KivoGraphics&) = delete;

  void Initialize() override {}
  // Loads everything, in a fixed order (see the implementation).
  void PostInit() override;
  // One frame.
  void Update(float dt) override;
  // The resize message (id 5) goes to the renderer.
  void ReceiveMessage(Core::Message* message) override;
  std::string GetName() override { return "KivoGraphics"; }
  void Shutdown() override {}

  Kivo::Renderer* GetRenderer() { return m_renderer.get(); }
  // Null for an index outside [0, camera count).
  Camera* GetCamera(int i);
  ViewManager& GetViewManager() { return m_viewManager; }
  // The texture drawn over the frame (the shown menu page); the invalid
  // handle draws nothing. Handed over every frame by the menus.
  void SetUITexture(const Kivo::ResourceHandle& texture) { m_overlayTexture = texture; }
  // Whether that texture covers the whole window with opaque pixels: the
  // views beneath it cannot be seen, and the frame draws only the texture,
  // and only when it changed (MarkUIChanged) since it was last presented.
  void SetUICoversWindow(bool covers) { m_bOverlayCoversWindow = covers; }
  void MarkUIChanged() { m_bOverlayChanged = true; }
  bool IsDebugDraw() const { return m_bDebugDraw; }
  void ToggleDebugDraw() { m_bDebugDraw = !m_bDebugDraw; }
  // The editor's "Viewport Setting"; the frame does not read it.
  bool IsFourViewports() const { return m_bFourViewports; }
  void SetFourViewports(bool four) { m_bFourViewports = four; }
  // The renderer's size of the texture under the name; (0, 0) when absent.
  const int2* GetTextureSize(const std::string& name);
  // Loads "textures/" + subfolder + fileName with mips and enters it under
  // the file name cut before its last "." when it loaded.
  void LoadTexture(const std::string& fileName, const std::string& subfolder);
  // A texture from memory under that exact name; a name already in the
  // table gets its texture rebuilt in place with the new pixels. Without a
  // renderer (the headless tools) nothing is made.
  void CreateTextureFromMemory(const char* name, const void* pixels, int2 size, Kivo::DataFormat format);

  // The tables, for the editor, tools and tests.
  const MeshTable& GetMeshTable() const { return m_meshTable; }
  Kivo::ResourceHandle FindTexture(const std::string& name) const;
  Kivo::ResourceHandle FindRenderTarget(const std::string& name) const;
  const std::unordered_map<std::string, Kivo::ResourceHandle>& GetTextures() const { return m_textures; }
  DebugLineBatch& GetDebugLines() { return m_debugLines; }
  float2 GetWindowSize() const { return m_windowSize; }
  float GetFieldOfView() const { return m_fov; }
  const MaterialRecord& GetMaterial() const { return m_material; }
  // How long the last PostInit took (tools).
  double GetPostInitMilliseconds() const { return m_postInitMs; }
  // Renderables wholly outside a view's sides are not drawn in that view
  // (they would give no pixel there); on by default, off for comparisons.
  void SetCulling(bool on) { m_bCulling = on; }
  // The frame's other savings, none of which changes a pixel: surfaces
  // drawn nearest first, and targets cleared only when a pass will read
  // what the clear leaves; on by default, off for comparisons.
  void SetSavings(bool on) { m_bSavings = on; }

  // The camera work of a frame.
  void SetupViewports();
  void UpdateCameras();
  void UpdateActiveCamera(int i);
  // Uploads camera i's matrices; nothing for an index outside the cameras.
  void SetCameraConstants(int i);

  // The passes of a frame, called by Update and by each other.
  void RenderSingleView();
  void RenderSplitView();
  void DrawGeometryPass();
  void DrawRenderables();
  void BuildPointLightList();
  void DrawPointLights();
  void DrawParticles();
  void Composite();
  void DrawUIOverlay();
  void DrawDebugLines();
  void DrawEditorLayer();

  // How many renderables, lights and particle systems the last frame met,
  // and how many of its renderables had no model to draw (tools).
  struct FrameCounts {
    int renderables = 0;
    int notDrawn = 0;
    int lights = 0;
    int particleSystems = 0;
    int culled = 0;  // draws left out because the view could not show them (all views)
  };
  const FrameCounts& GetFrameCounts() const { return m_counts; }

  // Time spent in each part of the last frame, for `vtool view --bench`:
  // when set, the frame calls it with a part's number before and after it.
  enum FramePart {
    kPartClears, kPartCameras, kPartEffects, kPartDebugLines, kPartGeometry, kPartLights, kPartParticles,
    kPartComposite, kPartOverlay, kPartPresent, kPartCount
  };
  using PartTimer = void (*)(void* context, int part, bool begin);
  void SetPartTimer(PartTimer timer, void* context) {
    m_partTimer = timer;
    m_partTimerContext = context;
  }

 private:
  // The window's client size (the size given without a window); at least
  // 1 x 1.
  int2 ClientSize() const;
  void RegisterCreators();
  void ShowLoadingScreen();
  void CreateDefaultTexture();
  // The stand-in for a diffuse texture that could not be read.
  void CreateMissingTextureMarker();
  void CreateTargets();
  void CompileShaders();
  void BuildPrimitives();
  void LoadModels();
  void LoadTextureFolder(const std::string& subfolder, const char* extension, bool normal);
  // Looks the names the passes use up once.
  void ResolveNames();
  void AnimateEffects(float dt);
  void DrawColliders(GameSpace& space);
  // The texture under the name; the invalid handle (reported once per
  // name) when the table has none.
  Kivo::ResourceHandle LookUpTexture(const std::string& name, const Renderable& renderable);
  // One report per missing model or texture name, naming the object.
  void ReportMissing(const char* what, const std::string& name, const Renderable& renderable);
  // Clears the target unless it holds nothing but zeros since its last
  // clear (clean), and marks it so.
  void ClearTarget(const Kivo::ResourceHandle& target, bool& clean);
  // The six G-buffer targets, as far as a pass reads what the clear leaves.
  void ClearGBuffer();
  // The "Quad" over the whole target with the identity world matrix and
  // the textures in slots 0 to count - 1.
  void DrawQuad(const Kivo::ResourceHandle* textures, uint32_t count);
  void Time(int part, bool begin) {
    if (m_partTimer) m_partTimer(m_partTimerContext, part, begin);
  }

  HWND m_hWnd;
  std::shared_ptr<Kivo::Renderer> m_renderer;
  MeshTable m_meshTable;
  ViewManager m_viewManager;
  DebugLineBatch m_debugLines;
  std::unordered_map<std::string, Kivo::ResourceHandle> m_textures;
  std::unordered_map<std::string, Kivo::ResourceHandle> m_renderTargets;
  std::unordered_map<std::string, Kivo::ResourceHandle> m_vertexShaders;
  std::unordered_map<std::string, Kivo::ResourceHandle> m_geometryShaders;
  std::unordered_map<std::string, Kivo::ResourceHandle> m_pixelShaders;
  std::vector<PointLightVertex> m_lightBatch;
  Kivo::ResourceHandle m_cameraBuffer;     // b0
  Kivo::ResourceHandle m_objectBuffer;     // b1
  Kivo::ResourceHandle m_materialBuffer;   // b2
  Kivo::ResourceHandle m_screenBuffer;     // b3
  Kivo::ResourceHandle m_particleBuffer;   // b4
  Kivo::ResourceHandle m_lightVertexBuffer;
  float2 m_clipRange;
  MaterialRecord m_material;
  Kivo::ResourceHandle m_overlayTexture;
  // Bound where a renderable's diffuse texture could not be read: one
  // texel of -1, a value no image file holds, which the surface shader
  // draws as the missing-texture checker.
  Kivo::ResourceHandle m_missingTexture;
  bool m_bOverlayCoversWindow = false;
  bool m_bOverlayChanged = true;
  // The covering texture last presented, and the frames since then.
  Kivo::ResourceHandle m_overlayPresented;
  int m_framesSincePresent = 0;
  float m_fov = 0.0f;
  float2 m_windowSize{1.0f, 1.0f};
  CommandBatch2D m_batch2D;
  bool m_bDrawEditorLayer = false;
  bool m_bDebugDraw = false;
  bool m_bFourViewports = true;

  // Without a window: the client size to use.
  int2 m_sizeWithoutWindow;
  // The frame's light list (pointers valid for one light pass only).
  std::vector<PointLight*> m_lights;
  // (kind, name) of every name reported missing, so each is reported once.
  std::vector<std::pair<std::string, std::string>> m_reported;
  matrix4 m_identity;
  matrix4 m_skyWorld;
  // The counts are taken in the first view of a frame.
  bool m_counting = false;

  // Everything the passes look up, resolved once after loading.
  struct Resolved {
    Kivo::ResourceHandle graphics3DVS, compositeVS, graphics2DVS, lineVS, pointLightVS, userInterfaceVS,
        particleVS;
    Kivo::ResourceHandle pointLightGS;
    Kivo::ResourceHandle graphics3DPS, compositePS, compositeDarkPS, graphics2DPS, linePS, pointLightPS,
        userInterfacePS, particlePS;
    std::array<Kivo::ResourceHandle, 6> gBuffer;  // POSITION, NORMAL, DIFFUSED, SPECULAR, EMITTED, SKYDOME
    Kivo::ResourceHandle light, particle, debugDraw, editor;
    std::array<Kivo::ResourceHandle, 4> lightInputs;       // POSITION, NORMAL, DIFFUSED, SKYDOME
    std::array<Kivo::ResourceHandle, 8> compositeInputs;   // the eight the composite reads
    Kivo::ResourceHandle defaultTexture;
    const Model* quad = nullptr;
    const Model* sphere = nullptr;
  } m_names;
  enum GBufferTarget { kPosition, kNormal, kDiffused, kSpecular, kEmitted, kSkydome };
  // The targets that hold nothing but zeros since their last clear (none
  // is known to before its first clear).
  struct {
    bool sky = false, light = false, particle = false, debugDraw = false;
  } m_clean;

  // A sphere around each model, in its own space, and the four side planes
  // of the view being drawn (a point p is inside when dot(plane, (p, 1))
  // >= 0 for all four).
  struct Bounds {
    float3 centre;
    float3 halfExtent;  // of the box around the vertices
    float radius = 0.0f;
  };
  struct Box {
    float3 lo, hi;
  };
  std::unordered_map<const Model*, Bounds> m_modelBounds;
  float4 m_viewSides[4];
  // The distance along the view of the point p is dot(m_viewDepth, (p, 1)).
  float4 m_viewDepth;
  bool m_bCulling = true;
  bool m_bSavings = true;
  // The sphere around the model placed by the world matrix, lifted by the
  // height the vertex shader adds (levitation); false for a model without
  // bounds (no vertices).
  // Also gives the world box around the model's box.
  bool WorldBounds(const Model* model, const matrix4& world, float lift, float4* centre, float* radius,
                   Box* box) const;
  // The sphere lies wholly outside a side of the view (never with culling
  // off).
  bool OutsideView(const float4& centre, float radius) const;
  // The distance of a point along the view being drawn, and the length
  // that a unit of distance in the world takes along it.
  float ViewDepth(const float4& point) const;
  float ViewDepthScale() const;
  // The sphere holds the view's camera or reaches nearer to it than the
  // near plane. Something that moves (a shot, a player, the ball) and
  // comes that near would fill the view with one colour, so the view
  // leaves it out, its particles too; the cameras keep their own distance
  // from the level's fixed surfaces.
  bool AtTheCamera(const float4& centre, float radius) const;
  // The sphere around what the component's object shows: its model's, or
  // else its position; false without a Transform.
  bool ShownSphere(const Core::GameComponent& component, float4* centre, float* radius) const;

  // One view's surfaces of a space, gathered before they are drawn nearest
  // first.
  struct SurfaceDraw {
    const Model* model = nullptr;
    matrix4 world;
    float4 emissive;
    float levitation = 0.0f;
    Kivo::ResourceHandle textures[3];
    float reach = 0.0f;  // the distance along the view to the far side of its sphere
    Box box;             // in the world
  };
  std::vector<SurfaceDraw> m_surfaces, m_orderedSurfaces;
  std::vector<int> m_surfaceWaits;
  // Puts m_surfaces nearest first as far as the pool order of surfaces
  // that may coincide allows.
  void OrderSurfaces();
  static bool MayTie(const Box& a, const Box& b);

  FrameCounts m_counts;
  double m_postInitMs = 0.0;
  PartTimer m_partTimer = nullptr;
  void* m_partTimerContext = nullptr;
};

// The graphics system of the process (set by its constructor, cleared by
// its destructor); null when there is none.
extern KivoGraphics* g_pKivoGraphics;
