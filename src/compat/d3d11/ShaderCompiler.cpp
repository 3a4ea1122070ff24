// HLSL -> SPIR-V (glslang's HLSL front end, in a child process) -> GLSL
// 4.50 (SPIRV-Cross) for one stage of a linked program. Registers map to GL
// bindings per stage, constant buffers are read at Direct3D's offsets,
// vertex inputs are reported by semantic so layouts can match them as
// Direct3D does, and every other varying is named after its semantic so
// the stages of a pipeline meet by name when they are linked together.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "compat/d3d11/Bindings.h"
#include "compat/d3d11/ConstantBufferPacking.h"
#include "compat/d3d11/D3D11.h"
#include "compat/files/ContentFile.h"

namespace d3d11 {
namespace {

// A compile that takes longer than this is taken for a hung compiler.
constexpr int kCompileSeconds = 10;
// The most a compile's answer may hold (SPIR-V or messages).
constexpr uint32_t kAnswerCap = 64u << 20;
// Exit status of a compile child that caught a fatal signal.
constexpr int kCrashStatus = 86;

// "TEXCOORD1" -> ("TEXCOORD", 1); "color" -> ("COLOR", 0).
void SplitSemantic(const std::string& raw, std::string* name, uint32_t* index) {
  size_t end = raw.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(raw[end - 1]))) --end;
  *name = raw.substr(0, end);
  for (char& c : *name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  *index = end < raw.size() ? static_cast<uint32_t>(std::stoul(raw.substr(end, 9))) : 0;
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

const char* StagePrefix(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::Vertex: return "vs_";
    case ShaderStage::Pixel: return "ps_";
    case ShaderStage::Geometry: return "gs_";
    default: return "cs_";
  }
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

bool IsBuiltIn(spirv_cross::CompilerGLSL& compiler, const spirv_cross::Resource& r) {
  if (compiler.has_decoration(r.id, spv::DecorationBuiltIn)) return true;
  const spirv_cross::SPIRType& type = compiler.get_type(r.base_type_id);
  return type.basetype == spirv_cross::SPIRType::Struct && !type.member_types.empty() &&
         compiler.has_member_decoration(r.base_type_id, 0, spv::DecorationBuiltIn);
}

// ------------------------------------------------------------ the compile
//
// glslang's HLSL front end crashes on some broken sources instead of
// reporting them. So it runs in a child process forked for each compile:
// the child parses, links and writes SPIR-V (or the messages) to a pipe and
// leaves with _exit; it touches nothing else of the parent's state. A child
// that dies, hangs or answers garbage is reported as a failed compile.

std::once_flag g_glslangInit;

void InitGlslang() {
  std::call_once(g_glslangInit, [] { glslang::InitializeProcess(); });
}

// The compile itself, in the child.
bool CompileHlsl(const std::string& source, const std::string& name, const std::string& entry, ShaderStage stage,
                 EShLanguage language, std::vector<uint32_t>* spirv, std::string* log) {
  InitGlslang();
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
  // The offsets glslang writes do not matter: the layer lays constant
  // buffers out itself (ConstantBufferPacking.h).
  const EShMessages messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl);

  bool ok = shader.parse(GetDefaultResources(), 100, false, messages);
  *log += shader.getInfoLog();
  glslang::TProgram program;
  if (ok) {
    program.addShader(&shader);
    ok = program.link(messages) && program.mapIO();
    *log += program.getInfoLog();
  }
  if (ok) {
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), *spirv, &options);
    ok = !spirv->empty();
  }
  return ok;
}

void LeaveOnFatalSignal(int) { _exit(kCrashStatus); }

// Child side: a fatal signal ends the child quietly (no sanitizer report
// for a crash inside the library), even when the stack overflowed.
void CatchFatalSignals() {
  static char altStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = altStack;
  stack.ss_size = sizeof altStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = LeaveOnFatalSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP}) sigaction(signal, &action, nullptr);
}

bool WriteAll(int fd, const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = write(fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

// The answer on the pipe: one byte ('S' SPIR-V, 'E' messages), the length
// of what follows as four bytes, then the bytes.
[[noreturn]] void RunChild(int fd, const std::string& source, const std::string& name, const std::string& entry,
                           ShaderStage stage, EShLanguage language) {
  CatchFatalSignals();
  std::vector<uint32_t> spirv;
  std::string log;
  bool ok = CompileHlsl(source, name, entry, stage, language, &spirv, &log);
  const char kind = ok ? 'S' : 'E';
  const void* data = ok ? static_cast<const void*>(spirv.data()) : static_cast<const void*>(log.data());
  size_t bytes = ok ? spirv.size() * 4 : log.size();
  uint32_t length = static_cast<uint32_t>(std::min<size_t>(bytes, kAnswerCap));
  bool written = WriteAll(fd, &kind, 1) && WriteAll(fd, &length, 4) && WriteAll(fd, data, length);
  _exit(written ? 0 : 1);
}

// Parent side: everything the child writes until it closes the pipe, or
// false when the deadline passes first.
bool ReadAnswer(int fd, std::string* answer) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCompileSeconds);
  char chunk[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (answer->size() + static_cast<size_t>(n) > kAnswerCap + 5) return false;
    answer->append(chunk, static_cast<size_t>(n));
  }
}

enum class Outcome { Compiled, Refused, Failed };

Outcome CompileInChild(const std::string& source, const std::string& name, const std::string& entry,
                       ShaderStage stage, EShLanguage language, std::vector<uint32_t>* spirv, std::string* log) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *log = name + ": the shader compiler could not be started: " + std::strerror(errno) + "\n";
    return Outcome::Refused;
  }
  pid_t child = fork();
  if (child < 0) {
    *log = name + ": the shader compiler could not be started: " + std::strerror(errno) + "\n";
    close(fds[0]);
    close(fds[1]);
    return Outcome::Refused;
  }
  if (child == 0) {
    close(fds[0]);
    RunChild(fds[1], source, name, entry, stage, language);
  }
  close(fds[1]);
  std::string answer;
  bool answered = ReadAnswer(fds[0], &answer);
  close(fds[0]);
  if (!answered) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  uint32_t length = 0;
  if (answered && WIFEXITED(status) && WEXITSTATUS(status) == 0 && answer.size() >= 5) {
    std::memcpy(&length, answer.data() + 1, 4);
    if (answer.size() == 5 + static_cast<size_t>(length)) {
      if (answer[0] == 'S' && length % 4 == 0 && length > 0) {
        spirv->resize(length / 4);
        std::memcpy(spirv->data(), answer.data() + 5, length);
        return Outcome::Compiled;
      }
      if (answer[0] == 'E') {
        *log = answer.substr(5);
        return Outcome::Refused;
      }
    }
  }
  *log = "the shader compiler failed on " + name + "\n";
  return Outcome::Failed;
}

}  // namespace

namespace {

// Varyings are named after their semantic, with a prefix for the boundary
// they cross: into the pixel stage or into the geometry stage. (A geometry
// shader reads and writes the same semantics; one name cannot be both.)
constexpr const char* kIntoPixel = "vt_";
constexpr const char* kIntoGeometry = "vg_";

// GLSL for one stage; `outputs` is the prefix of the stage's varyings out.
// Reflection (inputs, outputs, texture units) goes to *reflect when given.
std::string Translate(std::vector<uint32_t> words, ShaderStage stage, const char* outputs, Blob* reflect) {
  spirv_cross::CompilerGLSL compiler(std::move(words));
  spirv_cross::CompilerGLSL::Options options;
  options.version = 450;
  options.es = false;
  options.separate_shader_objects = false;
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
  // Varyings carry no location: the linker pairs a stage's outputs with
  // the next stage's inputs by name, giving locations to the pairs of that
  // one pipeline only.
  auto nameVarying = [&](const spirv_cross::Resource& r, const ShaderInput& io, const char* prefix) {
    if (IsBuiltIn(compiler, r)) return;
    compiler.unset_decoration(r.id, spv::DecorationLocation);
    compiler.set_name(r.id, prefix + io.semantic + std::to_string(io.semanticIndex));
  };
  for (const spirv_cross::Resource& r : resources.stage_inputs) {
    ShaderInput io = Describe(compiler, r);
    nextIndex(seenInputs, io);
    if (stage != ShaderStage::Vertex) nameVarying(r, io, stage == ShaderStage::Geometry ? kIntoGeometry : kIntoPixel);
    if (reflect) reflect->inputs.push_back(io);
  }
  for (const spirv_cross::Resource& r : resources.stage_outputs) {
    ShaderInput io = Describe(compiler, r);
    nextIndex(seenOutputs, io);
    // Pixel-shader outputs keep SV_TargetN -> location N.
    if (stage != ShaderStage::Pixel) nameVarying(r, io, outputs);
    if (reflect) reflect->outputs.push_back(io);
  }
  // Blocks and samplers are named per stage: in a linked program a name is
  // shared by every stage, while each Direct3D stage has its own registers.
  const std::string prefix = StagePrefix(stage);
  for (const spirv_cross::Resource& r : resources.uniform_buffers)
    compiler.set_name(r.base_type_id, prefix + compiler.get_name(r.base_type_id));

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
    compiler.set_name(c.combined_id, prefix + "texture" + std::to_string(u.unit));
    if (reflect) reflect->units.push_back(u);
  }
  if (unit > kMaxUnits) throw std::runtime_error("too many texture and sampler pairs");
  return compiler.compile();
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
  std::string why;
  if (!PackConstantBuffers(words, &why)) {
    *errors = why;
    return E_INVALIDARG;
  }
  auto blob = std::make_shared<Blob>();
  blob->bytes.assign(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + bytes);
  blob->stage = stage;
  try {
    blob->glsl = Translate(words, stage, kIntoPixel, blob.get());
    // A vertex shader followed by a geometry shader names its outputs for
    // that boundary instead.
    if (stage == ShaderStage::Vertex) blob->glslBeforeGeometry = Translate(std::move(words), stage, kIntoGeometry, nullptr);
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
  std::vector<uint32_t> spirv;
  std::string log;
  Outcome outcome = CompileInChild(source, name, entry, stage, language, &spirv, &log);
  BlobPtr blob;
  if (outcome == Outcome::Compiled) {
    std::string why;
    if (TranslateSpirv(spirv.data(), spirv.size() * 4, stage, &blob, &why) != S_OK) {
      outcome = Outcome::Refused;
      log += name + ": " + why + "\n";
    }
  }
  if (outcome != Outcome::Compiled) {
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
  std::string text, why;
  if (!ContentFile::Read(path.c_str(), ContentFile::kShaderCap, text, &why)) {
    if (code) code->reset();
    if (errors) *errors = TextBlob(path + ": error: cannot read the file: " + why + "\n");
    return E_FAIL;
  }
  return CompileFromSource(text, path, entry, profile, code, errors);
}

}  // namespace d3d11
