// Shaders and input layouts: compile HLSL (or read precompiled code),
// build layouts from InputElement lists, bind with the last-handle cache and
// log vertex and pixel shader errors to "shader-error.txt".
#include <cstdio>

#include "Base/util/debug/ReportSink.h"
#include "compat/files/ContentFile.h"
#include "graphics/dx11/DX11State.h"

namespace Kivo {

using namespace d3d11;

namespace {

constexpr uint32_t kCompileFlags = 0x800;

// Reads "Assets/Shaders/" + path whole; a file that cannot be read (or is
// not a regular file, or is larger than a shader may be), or is empty,
// gives no code.
bool ReadPrecompiled(const std::string& path, Blob* code) {
  // The folder is added only for precompiled code; GetCode hands the path to the HLSL compiler
  // unchanged.
  const std::string file = "Assets/Shaders/" + path;
  std::string bytes, why;
  if (!ContentFile::Read(file.c_str(), ContentFile::kShaderCap, bytes, &why)) {
    ReportError("Shader %s not read: %s\n", file.c_str(), why.c_str());
    return false;
  }
  code->bytes.assign(bytes.begin(), bytes.end());
  // An empty file fails without a report, because the read itself succeeded.
  return !code->bytes.empty();
}

void WriteErrorLog(const Blob& errors) {
  // Opening with "wb" empties the file, so it holds only the latest failure. When it cannot be
  // opened the errors are dropped and the program goes on.
  FILE* file = std::fopen("shader-error.txt", "wb");
  if (!file) return;
  std::fwrite(errors.GetBufferPointer(), 1, errors.GetBufferSize(), file);
  std::fclose(file);
}

// The code of one shader: precompiled bytes, or compiled from the HLSL
// file. Vertex and pixel shader errors rewrite the log.
BlobPtr GetCode(const std::string& path, bool precompiled, const std::string& entry, const char* profile, bool log) {
  // Made up front because ReadPrecompiled fills an existing blob; the compile path passes the
  // pointer's address and may replace it.
  auto code = std::make_shared<Blob>();
  if (precompiled) return ReadPrecompiled(path, code.get()) ? code : nullptr;
  BlobPtr errors;
  if (CompileFromFile(path, entry, profile, kCompileFlags, &code, &errors) == S_OK) return code;
  if (errors) {
    // Geometry shaders pass false and report their errors instead. The length goes along with the
    // text there, so the blob needs no terminating zero.
    if (log) WriteErrorLog(*errors);
    else ReportError("%.*s", static_cast<int>(errors->GetBufferSize()),
                     reinterpret_cast<const char*>(errors->GetBufferPointer()));
  }
  return nullptr;
}

// Matches by name, so unlike TextureFormat it does not depend on the enum's order. Only formats
// with 32-bit components are accepted for vertex input; the rest give Unknown.
Format ElementFormat(DataFormat f) {
  switch (f) {
    case R32G32B32A32_FLOAT: return Format::R32G32B32A32_FLOAT;
    case R32G32B32_FLOAT: return Format::R32G32B32_FLOAT;
    case R32G32_FLOAT: return Format::R32G32_FLOAT;
    case R32_FLOAT: return Format::R32_FLOAT;
    case R32_UINT: return Format::R32_UINT;
    case R32G32_UINT: return Format::R32G32_UINT;
    case R32G32B32_UINT: return Format::R32G32B32_UINT;
    case R32G32B32A32_UINT: return Format::R32G32B32A32_UINT;
    case R32_SINT: return Format::R32_SINT;
    case R32G32_SINT: return Format::R32G32_SINT;
    case R32G32B32_SINT: return Format::R32G32B32_SINT;
    case R32G32B32A32_SINT: return Format::R32G32B32A32_SINT;
    default: return Format::Unknown;
  }
}

}  // namespace

// Per-vertex elements: slot 0, index 0. Per-instance: slot 1, step 1, the
// index counting up while the semantic repeats the one just before.
std::vector<InputElementDesc> BuildLayoutDesc(const std::vector<InputElement>& layout) {
  std::vector<InputElementDesc> desc;
  uint32_t instanceIndex = 0;
  for (size_t i = 0; i < layout.size(); ++i) {
    const InputElement& e = layout[i];
    InputElementDesc d;
    d.semanticName = e.semantic;
    d.format = ElementFormat(e.format);
    // Each later element is placed after the one before it, so the list must follow the field
    // order of the vertex data.
    d.alignedByteOffset = i == 0 ? 0 : APPEND_ALIGNED_ELEMENT;
    if (e.perInstance) {
      d.inputSlot = 1;
      d.inputSlotClass = InputClass::PerInstance;
      d.instanceDataStepRate = 1;
      // With POSITION per vertex and then WORLD four times per instance, the WORLD entries get 0,
      // 1, 2 and 3. A different semantic starts again at 0, so the rows of a matrix must stand
      // next to each other in the list.
      instanceIndex = (i > 0 && layout[i - 1].semantic == e.semantic) ? instanceIndex + 1 : 0;
      d.semanticIndex = instanceIndex;
    }
    desc.push_back(d);
  }
  return desc;
}

void KivoDX11::CreateVertexShader(ResourceHandle& handle, const std::string& path,
                                  const std::vector<InputElement>& layout, bool precompiled, const std::string& entry) {
  DX11State& s = *m_state;
  // Handed out at the end whatever happens, so after a failure the caller has a handle whose
  // record lacks the shader, the layout or both.
  VertexShaderRecord record;
  if (BlobPtr code = GetCode(path, precompiled, entry, "vs_5_0", true)) {
    if (s.m_pDevice->CreateVertexShader(*code, &record.shader) == S_OK) {
      std::vector<InputElementDesc> desc = BuildLayoutDesc(layout);
      // A precompiled blob is translated to learn its inputs.
      BlobPtr reflected = code;
      // HLSL compiled here already carries its translated text, so the blob itself describes the
      // inputs. Empty text marks the precompiled case.
      if (code->glsl.empty()) {
        std::string why;
        TranslateSpirv(code->bytes.data(), code->bytes.size(), ShaderStage::Vertex, &reflected, &why);
      }
      // A failed translation leaves no blob to match the layout against, so it is tested first. In
      // both cases the shader stays in the record, without a layout.
      if (!reflected ||
          s.m_pDevice->CreateInputLayout(desc.data(), static_cast<uint32_t>(desc.size()), *reflected, &record.layout) !=
              S_OK)
        ReportError("%s: %s\n", path.c_str(), s.m_pDevice->LastError().c_str());
    }
  }
  HandOut(s.m_vertexShaders, handle, VertexShader, std::move(record));
}

void KivoDX11::CreatePixelShader(ResourceHandle& handle, const std::string& path, bool precompiled,
                                 const std::string& entry) {
  DX11State& s = *m_state;
  ShaderRecord record;
  // When compiling or creating fails the shader stays null, and the handle is given out all the
  // same.
  if (BlobPtr code = GetCode(path, precompiled, entry, "ps_5_0", true)) s.m_pDevice->CreatePixelShader(*code, &record.shader);
  HandOut(s.m_pixelShaders, handle, PixelShader, std::move(record));
}

void KivoDX11::CreateGeometryShader(ResourceHandle& handle, const std::string& path, bool precompiled,
                                    const std::string& entry) {
  DX11State& s = *m_state;
  ShaderRecord record;
  if (BlobPtr code = GetCode(path, precompiled, entry, "gs_5_0", false))
    s.m_pDevice->CreateGeometryShader(*code, &record.shader);
  HandOut(s.m_geometryShaders, handle, GeometryShader, std::move(record));
}

void KivoDX11::SetVertexShader(const ResourceHandle& handle) {
  DX11State& s = *m_state;
  if (handle == s.m_lastVertexShader) return;
  // Remembered before the lookup, so an unknown handle is remembered too while the old shader
  // stays bound; the next different handle binds normally.
  s.m_lastVertexShader = handle;
  if (VertexShaderRecord* r = FindRecord(s.m_vertexShaders, handle, VertexShader)) {
    // The shader and its layout are switched together, because the layout was built against this
    // shader's inputs.
    s.m_pContext->VSSetShader(r->shader);
    s.m_pContext->IASetInputLayout(r->layout);
  }
}

void KivoDX11::SetPixelShader(const ResourceHandle& handle) {
  DX11State& s = *m_state;
  if (handle == s.m_lastPixelShader) return;
  s.m_lastPixelShader = handle;
  if (ShaderRecord* r = FindRecord(s.m_pixelShaders, handle, PixelShader)) s.m_pContext->PSSetShader(r->shader);
}

void KivoDX11::SetGeometryShader(const ResourceHandle& handle) {
  DX11State& s = *m_state;
  // This stage is optional, so an invalid handle switches it off; the vertex and pixel setters
  // have no such case. No last handle is kept, and repeated calls reach the context again.
  if (!handle.IsValid()) {
    s.m_pContext->GSSetShader(nullptr);
    return;
  }
  if (ShaderRecord* r = FindRecord(s.m_geometryShaders, handle, GeometryShader)) s.m_pContext->GSSetShader(r->shader);
}

void KivoDX11::SetComputeShader(const ResourceHandle& handle) {
  DX11State& s = *m_state;
  // An invalid handle unbinds here too, while a valid one without a record leaves the current
  // shader in place.
  if (!handle.IsValid()) {
    s.m_pContext->CSSetShader(nullptr);
    return;
  }
  if (ShaderRecord* r = FindRecord(s.m_computeShaders, handle, ComputeShader)) s.m_pContext->CSSetShader(r->shader);
}

}  // namespace Kivo
