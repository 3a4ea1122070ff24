/*
 * Stands in for a graphics back end without touching a GPU: calls are appended to a list that
 * tests read back, with their numbers, text, handles and a copy of the data passed in. The methods
 * that create resources first go through HandOut, which picks a slot in a per-type table of live
 * flags, and then record the call with the handle it chose. ReleaseResource clears the flag again,
 * so LiveCount and IsLive show what is still held. Queries and texture mapping answer from preset
 * members rather than from earlier calls.
 */
#include "RecordingRenderer.h"

#include <cstring>

namespace gputest {

using Kivo::ResourceHandle;

namespace {

// Takes a copy because the caller may free or change its data after the call, while tests compare
// the bytes later. Null data or a zero size gives an empty vector; otherwise data must cover the
// full count of bytes.
std::vector<uint8_t> Copy(const void* data, size_t bytes) {
  if (!data || bytes == 0) return {};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + bytes);
}

}  // namespace

RecordingRenderer::RecordingRenderer() = default;

// Returns copies in call order, so the result stays usable after further calls or after the list
// is cleared.
std::vector<RecordedCall> RecordingRenderer::CallsNamed(const std::string& name) const {
  std::vector<RecordedCall> out;
  for (const RecordedCall& c : m_calls)
    if (c.name == name) out.push_back(c);
  return out;
}

// Looks the type up with find, since operator[] would add a table and cannot be used in a const
// method. A type that was never handed out counts as 0.
size_t RecordingRenderer::LiveCount(int32_t type) const {
  auto it = m_live.find(type);
  if (it == m_live.end()) return 0;
  size_t n = 0;
  for (bool b : it->second) n += b ? 1 : 0;
  return n;
}

// The sign of the index is tested before the cast: -1 turned into size_t would be a huge number. A
// copy of a released handle reads as not live until its slot is handed out again, after which it
// counts as live once more.
bool RecordingRenderer::IsLive(const ResourceHandle& handle) const {
  auto it = m_live.find(handle.type);
  return it != m_live.end() && handle.index >= 0 && static_cast<size_t>(handle.index) < it->second.size() &&
         it->second[static_cast<size_t>(handle.index)];
}

// Returns the new entry so that callers can add bytes, text or handles, which start empty. Use the
// reference before the next Record call, as appending may move the entries.
RecordedCall& RecordingRenderer::Record(const std::string& name, const ResourceHandle& handle,
                                        std::vector<int64_t> values) {
  m_calls.push_back(RecordedCall{name, handle, std::move(values), {}, {}, {}});
  return m_calls.back();
}

// Chooses the slot for a create call. A valid handle of the same type keeps its index, which
// models rebuilding in place. Otherwise the lowest free index is used, and the table grows only
// when none is free: with 0 and 1 live and 0 released, the next new handle gets 0 and the one
// after it 2.
void RecordingRenderer::HandOut(ResourceHandle& handle, int32_t type) {
  std::vector<bool>& table = m_live[type];
  // A handle of another type, or with an index past the table, falls through and is overwritten
  // with a new one; the slot it named before is not touched.
  if (handle.IsValid() && handle.type == type && static_cast<size_t>(handle.index) < table.size()) {
    table[static_cast<size_t>(handle.index)] = true;
    return;
  }
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) {
      table[i] = true;
      handle = ResourceHandle(type, static_cast<int32_t>(i));
      return;
    }
  // Reached when all slots are live, or for the first resource of a type, which gets index 0.
  table.push_back(true);
  handle = ResourceHandle(type, static_cast<int32_t>(table.size() - 1));
}

void RecordingRenderer::Initialize() { Record("Initialize"); }
void RecordingRenderer::ClearBackBuffer() { Record("ClearBackBuffer"); }
void RecordingRenderer::Present() { Record("Present"); }
void RecordingRenderer::Draw(uint32_t vertexCount, uint32_t startVertex) {
  Record("Draw", {}, {vertexCount, startVertex});
}
// Values are kept as int64_t in parameter order, so large unsigned counts and a negative
// baseVertex both stay exact.
void RecordingRenderer::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  Record("DrawIndexed", {}, {indexCount, startIndex, baseVertex});
}
void RecordingRenderer::DrawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertex,
                                      uint32_t startInstance) {
  Record("DrawInstanced", {}, {vertexCountPerInstance, instanceCount, startVertex, startInstance});
}
void RecordingRenderer::DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndex, int32_t baseVertex, uint32_t startInstance) {
  Record("DrawIndexedInstanced", {}, {indexCountPerInstance, instanceCount, startIndex, baseVertex, startInstance});
}
// The three floats are not recorded, so calls that differ only in them look the same to a test.
void RecordingRenderer::QueueText(std::string text, float, float, float) { Record("QueueText").text = text; }
void RecordingRenderer::QueueTextColored(std::string text, float, float, float, uint32_t colour) {
  Record("QueueTextColored", {}, {colour}).text = text;
}
void RecordingRenderer::CreateTexture(ResourceHandle& handle, const void* pixels, const int2& size,
                                      Kivo::DataFormat format) {
  // HandOut has to come before Record, here and in the other create methods, so that the entry
  // holds the handle the caller receives and not the one it passed in.
  HandOut(handle, Kivo::Texture);
  // Copies 4 bytes per pixel whatever the format, so pixels must hold that much: a 2 x 3 texture
  // reads 24 bytes. A negative side counts as 0 and copies nothing.
  Record("CreateTexture", handle, {size.x, size.y, format}).bytes =
      Copy(pixels, static_cast<size_t>(size.x > 0 ? size.x : 0) * static_cast<size_t>(size.y > 0 ? size.y : 0) * 4);
}
void RecordingRenderer::LoadTexture(ResourceHandle& handle, const std::string& path, bool generateMips) {
  HandOut(handle, Kivo::Texture);
  // The path is only noted and no file is opened, so a path that does not exist also yields a live
  // handle.
  Record("LoadTexture", handle, {generateMips}).text = path;
}
void RecordingRenderer::LoadTextureFromMemory(ResourceHandle& handle, const void* data, uint32_t bytes) {
  HandOut(handle, Kivo::Texture);
  Record("LoadTextureFromMemory", handle, {bytes}).bytes = Copy(data, bytes);
}
void RecordingRenderer::CreateRenderTarget(ResourceHandle& handle, Kivo::DataFormat format) {
  HandOut(handle, Kivo::RenderTarget);
  Record("CreateRenderTarget", handle, {format});
}
void RecordingRenderer::CreateVertexBuffer(ResourceHandle& handle, Kivo::BufferUsage usage, uint32_t bytes,
                                           const void* initialData) {
  HandOut(handle, Kivo::VertexBuffer);
  // Tests read these by position: values[0] is the usage and values[1] the size. The size is
  // recorded even when initialData is null and no bytes are copied.
  Record("CreateVertexBuffer", handle, {usage, bytes}).bytes = Copy(initialData, bytes);
}
void RecordingRenderer::CreateIndexBuffer(ResourceHandle& handle, Kivo::BufferUsage usage, uint32_t bytes,
                                          const void* initialData) {
  HandOut(handle, Kivo::IndexBuffer);
  Record("CreateIndexBuffer", handle, {usage, bytes}).bytes = Copy(initialData, bytes);
}
void RecordingRenderer::CreateConstantBuffer(ResourceHandle& handle, uint32_t bytes) {
  HandOut(handle, Kivo::ConstantBuffer);
  Record("CreateConstantBuffer", handle, {bytes});
}
void RecordingRenderer::CreateDepthBuffer(ResourceHandle& handle, const ResourceHandle& sizeSource, const int2* size) {
  HandOut(handle, Kivo::DepthBuffer);
  // -1 marks a missing size and keeps it apart from a real size of 0. sizeSource goes into the
  // handle list, as the entry's own handle is the buffer created.
  RecordedCall& c = Record("CreateDepthBuffer", handle, {size ? size->x : -1, size ? size->y : -1});
  c.handles.push_back(sizeSource);
}
void RecordingRenderer::CreateVertexShader(ResourceHandle& handle, const std::string& path,
                                           const std::vector<Kivo::InputElement>& layout, bool precompiled,
                                           const std::string& entry) {
  HandOut(handle, Kivo::VertexShader);
  std::string semantics;
  // Each semantic is followed by a space, the last one too. A layout of A and B with path p and
  // entry e gives the text "p|e|A B ", which a test must match exactly.
  for (const auto& e : layout) semantics += e.semantic + " ";
  RecordedCall& c = Record("CreateVertexShader", handle, {precompiled, static_cast<int64_t>(layout.size())});
  c.text = path + "|" + entry + "|" + semantics;
}
void RecordingRenderer::CreatePixelShader(ResourceHandle& handle, const std::string& path, bool precompiled,
                                          const std::string& entry) {
  HandOut(handle, Kivo::PixelShader);
  Record("CreatePixelShader", handle, {precompiled}).text = path + "|" + entry;
}
void RecordingRenderer::CreateGeometryShader(ResourceHandle& handle, const std::string& path, bool precompiled,
                                             const std::string& entry) {
  HandOut(handle, Kivo::GeometryShader);
  Record("CreateGeometryShader", handle, {precompiled}).text = path + "|" + entry;
}
// The handle is const here, so the font gets no slot and does not show up in LiveCount.
void RecordingRenderer::LoadFont(const ResourceHandle& handle, const std::string& family) {
  Record("LoadFont", handle).text = family;
}
void RecordingRenderer::DrawQueuedText() { Record("DrawQueuedText"); }
void RecordingRenderer::SetTexture(uint32_t slot, const ResourceHandle& handle) {
  Record("SetTexture", handle, {slot});
}
void RecordingRenderer::SetTextures(uint32_t count, const ResourceHandle* handles) {
  RecordedCall& c = Record("SetTextures", {}, {count});
  // A null array leaves the list empty while the count is still recorded; otherwise the array must
  // hold at least count handles. The other methods taking a handle array follow the same rule.
  if (handles) c.handles.assign(handles, handles + count);
}
void RecordingRenderer::SetRenderTarget(const ResourceHandle& handle) { Record("SetRenderTarget", handle); }
void RecordingRenderer::SetRenderTargets(uint32_t count, const ResourceHandle* handles) {
  RecordedCall& c = Record("SetRenderTargets", {}, {count});
  if (handles) c.handles.assign(handles, handles + count);
}
void RecordingRenderer::SetVertexShader(const ResourceHandle& handle) { Record("SetVertexShader", handle); }
void RecordingRenderer::SetPixelShader(const ResourceHandle& handle) { Record("SetPixelShader", handle); }
void RecordingRenderer::SetGeometryShader(const ResourceHandle& handle) { Record("SetGeometryShader", handle); }
void RecordingRenderer::SetComputeShader(const ResourceHandle& handle) { Record("SetComputeShader", handle); }
void RecordingRenderer::UnbindVertexBuffers() { Record("UnbindVertexBuffers"); }
void RecordingRenderer::SetVertexBuffer(const ResourceHandle& handle, uint32_t stride) {
  Record("SetVertexBuffer", handle, {stride});
}
void RecordingRenderer::SetIndexBuffer(const ResourceHandle& handle) { Record("SetIndexBuffer", handle); }
void RecordingRenderer::SetConstantBuffer(uint32_t reg, const ResourceHandle& handle, Kivo::ResourceType stage) {
  Record("SetConstantBuffer", handle, {reg, stage});
}
void RecordingRenderer::SetDepthBuffer(const ResourceHandle& handle) { Record("SetDepthBuffer", handle); }
void RecordingRenderer::ReleaseResource(ResourceHandle& handle) {
  // Recorded before the handle is reset below, so the entry still says which resource was
  // released. Handles that match no slot are recorded too and therefore count as calls.
  Record("ReleaseResource", handle);
  auto it = m_live.find(handle.type);
  if (it != m_live.end() && handle.index >= 0 && static_cast<size_t>(handle.index) < it->second.size())
    it->second[static_cast<size_t>(handle.index)] = false;
  // Clears only the caller's handle. Copies held elsewhere keep their old index and could name a
  // later resource in the same slot.
  handle = ResourceHandle();
}
void RecordingRenderer::SetViewport(const Kivo::Viewport& viewport) {
  // Kept apart from the viewport that GetViewport answers with, so setting one here does not
  // change that answer.
  m_viewport = viewport;
  Record("SetViewport", {}, {viewport.x, viewport.y, viewport.size.x, viewport.size.y});
}
void RecordingRenderer::SetPrimitiveTopology(Kivo::PrimitiveTopology topology) {
  Record("SetPrimitiveTopology", {}, {topology});
}
void RecordingRenderer::SetBlendMode(Kivo::BlendMode mode) { Record("SetBlendMode", {}, {mode}); }
void RecordingRenderer::SetWireframe(bool wireframe) { Record("SetWireframe", {}, {wireframe}); }
void RecordingRenderer::SetRasterState(Kivo::RasterState state) { Record("SetRasterState", {}, {state}); }
void RecordingRenderer::SetAnisotropy(int32_t level) { Record("SetAnisotropy", {}, {level}); }
void RecordingRenderer::SetDepthTest(bool enabled) { Record("SetDepthTest", {}, {enabled}); }
void RecordingRenderer::SetDepthWrite(bool enabled) { Record("SetDepthWrite", {}, {enabled}); }
void RecordingRenderer::SetScissorRects(uint32_t count, const Kivo::ScissorRect* rects) {
  RecordedCall& c = Record("SetScissorRects", {}, {count});
  // A null rects ends the loop at once. Each rectangle adds four values after the count, so
  // rectangle i starts at values[1 + 4 * i].
  for (uint32_t i = 0; rects && i < count; ++i)
    c.values.insert(c.values.end(), {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
}
// The answer is the same for each handle. The pointer refers to a member, so the caller must not
// free it or use it after the renderer is gone.
Kivo::Viewport* RecordingRenderer::GetViewport(const ResourceHandle& handle) {
  Record("GetViewport", handle);
  return &m_answerViewport;
}
int2* RecordingRenderer::GetTextureSize(const ResourceHandle& texture) {
  Record("GetTextureSize", texture);
  return &m_answerTextureSize;
}
// Leaves no entry in the call list, and neither does GetInfoText, so tests that compare the whole
// list do not see these two.
void* RecordingRenderer::GetDevice() { return nullptr; }
const std::string& RecordingRenderer::GetInfoText() { return m_info; }
void RecordingRenderer::UpdateResource(const ResourceHandle& handle, const void* data, uint32_t bytes) {
  Record("UpdateResource", handle, {bytes}).bytes = Copy(data, bytes);
}
void RecordingRenderer::CopyResource(const ResourceHandle& destination, const ResourceHandle& source) {
  Record("CopyResource", destination).handles.push_back(source);
}
void* RecordingRenderer::MapTexture(const ResourceHandle& texture, uint32_t* rowPitch) {
  Record("MapTexture", texture);
  // One buffer serves all textures and is zeroed on each call, so a new mapping wipes what was
  // written through the last one and may move it. The size comes from the preset texture size: 16
  // x 8 gives 512 bytes and a row pitch of 64.
  m_mapped.assign(static_cast<size_t>(m_answerTextureSize.x) * static_cast<size_t>(m_answerTextureSize.y) * 4, 0);
  if (rowPitch) *rowPitch = static_cast<uint32_t>(m_answerTextureSize.x) * 4;
  return m_mapped.data();
}
// Unlike MapTexture this gives no memory, so code under test has to cope with a null result.
void* RecordingRenderer::MapBuffer(const ResourceHandle& buffer) {
  Record("MapBuffer", buffer);
  return nullptr;
}
void RecordingRenderer::Unmap(const ResourceHandle& handle) { Record("Unmap", handle); }
// The colour is dropped, so a test can see that a target was cleared but not to what.
void RecordingRenderer::ClearRenderTarget(const ResourceHandle& target, const float4&) {
  Record("ClearRenderTarget", target);
}
void RecordingRenderer::ClearRenderTargets(uint32_t count, const ResourceHandle* handles, const float4&) {
  RecordedCall& c = Record("ClearRenderTargets", {}, {count});
  if (handles) c.handles.assign(handles, handles + count);
}
void RecordingRenderer::ClearDepthBuffer(const ResourceHandle& handle) { Record("ClearDepthBuffer", handle); }
void RecordingRenderer::ResizeDepthBuffer(const ResourceHandle& handle, const int2* size) {
  // Uses -1 for a missing size, as CreateDepthBuffer does. The slot table is left alone, since a
  // resize keeps the same handle.
  Record("ResizeDepthBuffer", handle, {size ? size->x : -1, size ? size->y : -1});
}
void RecordingRenderer::Resize(uint32_t first, uint32_t second) { Record("Resize", {}, {first, second}); }
void RecordingRenderer::Reserved(uint32_t a, uint32_t b) { Record("Reserved", {}, {a, b}); }

}  // namespace gputest
