// HLSL -> SPIR-V (glslang's HLSL front end) -> GLSL 4.50 (SPIRV-Cross) for
// separate shader programs. Registers map to GL bindings per stage, vertex
// inputs are reported by semantic so layouts can match them as Direct3D
// does, and every other varying gets its location from one process-wide
// semantic table so any vertex/geometry/pixel combination links.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "compat/d3d11/Bindings.h"
#include "compat/d3d11/D3D11.h"

namespace d3d11 {
namespace {

std::once_flag g_glslangInit;

std::mutex g_varyingMutex;
std::map<std::string, uint32_t>& VaryingLocations() {
  static std::map<std::string, uint32_t> table;
  return table;
}

// The first of `count` consecutive locations kept for one semantic; the
// same semantic always gets the same place in every shader of the process.
uint32_t VaryingLocation(const std::string& key, uint32_t count) {
  std::lock_guard<std::mutex> lock(g_varyingMutex);
  static uint32_t next = 0;
  auto& table = VaryingLocations();
  auto it = table.find(key);
  if (it != table.end()) return it->second;
  uint32_t location = next;
  next += std::max(1u, count);
  table.emplace(key, location);
  return location;
}

// Locations a varying takes: one per matrix column and array element (the
// outer array of geometry-shader inputs runs over vertices, not locations).
uint32_t LocationCount(const spirv_cross::SPIRType& type, bool perVertexArray) {
  uint32_t count = std::max(1u, type.columns);
  for (size_t i = 0; i < type.array.size(); ++i) {
    if (perVertexArray && i + 1 == type.array.size()) continue;  // outermost dimension
    count *= std::max(1u, type.array[i]);
  }
  return count;
}

// "TEXCOORD1" -> ("TEXCOORD", 1); "color" -> ("COLOR", 0).
void SplitSemantic(const std::string& raw, std::string* name, uint32_t* index) {
  size_t end = raw.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(raw[end - 1]))) --end;
  *name = raw.substr(0, end);
  for (char& c : *name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  *index = end < raw.size() ? static_cast<uint32_t>(std::stoul(raw.substr(end))) : 0;
}

BlobPtr TextBlob(const std::string& text) {
  auto blob = std::make_shared<Blob>();
  blob->bytes.assign(text.begin(), text.end());
  return blob;
}

bool StageFromProfile(const std::string& profile, ShaderStage* stage, EShLanguage* language) {
  if (profile.rfind("vs_", 0) == 0) { *stage = ShaderStage::Vertex; *language = EShLangVertex; return true; }
  if (profile.rfind("ps_", 0) == 0) { *stage = ShaderStage::Pixel; *language = EShLangFragment; return true; }
  if (profile.rfind("gs_", 0) == 0) { *stage = ShaderStage::Geometry; *language = EShLangGeometry; return true; }
  if (profile.rfind("cs_", 0) == 0) { *stage = ShaderStage::Compute; *language = EShLangCompute; return true; }
  return false;
}

ShaderInput Describe(spirv_cross::CompilerGLSL& compiler, const spirv_cross::Resource& r) {
  ShaderInput io;
  std::string raw = compiler.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE);
  if (raw.empty()) raw = compiler.get_name(r.id);
  SplitSemantic(raw, &io.semantic, &io.semanticIndex);
  io.location = compiler.get_decoration(r.id, spv::DecorationLocation);
  const spirv_cross::SPIRType& type = compiler.get_type(r.base_type_id);
  io.baseType = type.basetype == spirv_cross::SPIRType::Int    ? 'i'
                : type.basetype == spirv_cross::SPIRType::UInt ? 'u'
                                                               : 'f';
  return io;
}

}  // namespace

HRESULT TranslateSpirv(const void* code, size_t bytes, ShaderStage stage, BlobPtr* out, std::string* errors) {
  out->reset();
  if (!code || bytes < 20 || bytes % 4 != 0) {
    *errors = "not SPIR-V code";
    return E_INVALIDARG;
  }
  std::vector<uint32_t> words(bytes / 4);
  std::memcpy(words.data(), code, bytes);
  auto blob = std::make_shared<Blob>();
  blob->bytes.assign(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + bytes);
  blob->stage = stage;
  try {
    spirv_cross::CompilerGLSL compiler(std::move(words));
    spirv_cross::CompilerGLSL::Options options;
    options.version = 450;
    options.es = false;
    options.separate_shader_objects = true;
    options.vertex.fixup_clipspace = false;
    options.vertex.flip_vert_y = false;
    options.vertex.support_nonzero_base_instance = false;
    compiler.set_common_options(options);

    spirv_cross::ShaderResources resources = compiler.get_shader_resources();
    // An array with one semantic is split into one variable per element;
    // element k carries the semantic index plus k, as Direct3D counts them.
    std::map<std::string, uint32_t> seenInputs, seenOutputs;
    auto nextIndex = [](std::map<std::string, uint32_t>& seen, ShaderInput& io) {
      io.semanticIndex += seen[io.semantic + "#" + std::to_string(io.semanticIndex)]++;
    };
    for (const spirv_cross::Resource& r : resources.stage_inputs) {
      ShaderInput io = Describe(compiler, r);
      nextIndex(seenInputs, io);
      if (stage != ShaderStage::Vertex) {
        uint32_t count = LocationCount(compiler.get_type(r.type_id), stage == ShaderStage::Geometry);
        io.location = VaryingLocation(io.semantic + "#" + std::to_string(io.semanticIndex), count);
        compiler.set_decoration(r.id, spv::DecorationLocation, io.location);
      }
      blob->inputs.push_back(io);
    }
    for (const spirv_cross::Resource& r : resources.stage_outputs) {
      ShaderInput io = Describe(compiler, r);
      nextIndex(seenOutputs, io);
      // Pixel-shader outputs keep SV_TargetN -> location N.
      if (stage != ShaderStage::Pixel) {
        uint32_t count = LocationCount(compiler.get_type(r.type_id), false);
        io.location = VaryingLocation(io.semantic + "#" + std::to_string(io.semanticIndex), count);
        compiler.set_decoration(r.id, spv::DecorationLocation, io.location);
      }
      blob->outputs.push_back(io);
    }

    // Texture t# and sampler s# keep their register as binding; each pair
    // used together becomes one texture unit.
    spirv_cross::VariableID dummy = compiler.build_dummy_sampler_for_combined_images();
    compiler.build_combined_image_samplers();
    uint32_t unit = stage == ShaderStage::Pixel ? kPixelUnitBase : kOtherUnitBase;
    for (const spirv_cross::CombinedImageSampler& c : compiler.get_combined_image_samplers()) {
      TextureUnit u;
      u.unit = unit++;
      u.textureRegister = compiler.get_decoration(c.image_id, spv::DecorationBinding);
      u.samplerRegister = (dummy != 0 && c.sampler_id == dummy)
                              ? -1
                              : static_cast<int32_t>(compiler.get_decoration(c.sampler_id, spv::DecorationBinding));
      compiler.set_decoration(c.combined_id, spv::DecorationBinding, u.unit);
      blob->units.push_back(u);
    }
    if (unit > kMaxUnits) {
      *errors = "too many texture and sampler pairs";
      return E_INVALIDARG;
    }
    blob->glsl = compiler.compile();
  } catch (const std::exception& e) {
    *errors = std::string("SPIR-V to GLSL: ") + e.what();
    return E_FAIL;
  }
  *out = std::move(blob);
  return S_OK;
}

HRESULT CompileFromSource(const std::string& source, const std::string& name, const std::string& entry,
                          const std::string& profile, BlobPtr* code, BlobPtr* errors) {
  if (code) code->reset();
  if (errors) errors->reset();
  ShaderStage stage;
  EShLanguage language;
  if (!StageFromProfile(profile, &stage, &language)) {
    if (errors) *errors = TextBlob(name + ": unknown profile \"" + profile + "\"\n");
    return E_INVALIDARG;
  }
  std::call_once(g_glslangInit, [] { glslang::InitializeProcess(); });

  glslang::TShader shader(language);
  const char* text = source.c_str();
  const int length = static_cast<int>(source.size());
  const char* names = name.c_str();
  shader.setStringsWithLengthsAndNames(&text, &length, &names, 1);
  shader.setEntryPoint(entry.c_str());
  shader.setSourceEntryPoint(entry.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setHlslIoMapping(true);
  shader.setAutoMapBindings(true);
  shader.setAutoMapLocations(true);
  shader.setEnvTargetHlslFunctionality1();
  shader.setShiftBinding(glslang::EResUbo, kUniformBase[StageIndex(stage)]);
  shader.setDxPositionW(true);
  const EShMessages messages =
      static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets);

  std::string log;
  bool ok = shader.parse(GetDefaultResources(), 100, false, messages);
  log += shader.getInfoLog();
  glslang::TProgram program;
  if (ok) {
    program.addShader(&shader);
    ok = program.link(messages) && program.mapIO();
    log += program.getInfoLog();
  }
  std::vector<uint32_t> spirv;
  if (ok) {
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);
    ok = !spirv.empty();
  }
  BlobPtr blob;
  if (ok) {
    std::string why;
    if (TranslateSpirv(spirv.data(), spirv.size() * 4, stage, &blob, &why) != S_OK) {
      ok = false;
      log += name + ": " + why + "\n";
    }
  }
  if (!ok) {
    if (log.empty()) log = name + ": compilation failed\n";
    if (errors) *errors = TextBlob(log);
    return E_FAIL;
  }
  if (code) *code = std::move(blob);
  return S_OK;
}

HRESULT CompileFromFile(const std::string& path, const std::string& entry, const std::string& profile,
                        uint32_t flags, BlobPtr* code, BlobPtr* errors) {
  (void)flags;  // strictness has no equivalent here
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (code) code->reset();
    if (errors) *errors = TextBlob(path + ": error: cannot open the file\n");
    return E_FAIL;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return CompileFromSource(text.str(), path, entry, profile, code, errors);
}

}  // namespace d3d11
