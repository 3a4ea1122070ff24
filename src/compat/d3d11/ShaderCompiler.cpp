// HLSL -> SPIR-V (glslang's HLSL front end, in a child process) -> GLSL
// 4.50 (SPIRV-Cross) for one stage of a linked program. Registers map to GL
// bindings per stage, constant buffers are read at Direct3D's offsets
// (ConstantBufferPacking.h), vertex inputs are reported by semantic so
// layouts can match them as Direct3D does, and every other varying is
// widened to four components (VaryingWidening.h) and named after its
// semantic, so the stages of a pipeline meet by name when they are linked.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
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

#include "compat/d3d11/internal/Bindings.h"
#include "compat/d3d11/internal/ConstantBufferPacking.h"
#include "compat/d3d11/D3D11.h"
#include "compat/d3d11/internal/VaryingWidening.h"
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

bool StageFromProfile(const std::string& profile, ShaderStage* stage) {
  const struct {
    const char* prefix;
    ShaderStage stage;
  } kProfiles[] = {{"vs_", ShaderStage::Vertex}, {"ps_", ShaderStage::Pixel}, {"gs_", ShaderStage::Geometry},
                   {"cs_", ShaderStage::Compute}};
  for (const auto& p : kProfiles)
    if (profile.rfind(p.prefix, 0) == 0) {
      *stage = p.stage;
      return true;
    }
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

// Whether the source places constant-buffer members by hand (packoffset,
// outside comments). The layer lays buffers out from their declarations
// alone, so such a source is refused rather than read at other offsets.
bool UsesPackOffset(const std::string& source) {
  for (size_t i = 0; i < source.size(); ++i) {
    if (source.compare(i, 2, "//") == 0) {
      i = source.find('\n', i);
      if (i == std::string::npos) return false;
    } else if (source.compare(i, 2, "/*") == 0) {
      i = source.find("*/", i + 2);
      if (i == std::string::npos) return false;
      ++i;
    } else if (source.compare(i, 10, "packoffset") == 0 &&
               (i == 0 || !(std::isalnum(static_cast<unsigned char>(source[i - 1])) || source[i - 1] == '_'))) {
      size_t next = source.find_first_not_of(" \t\r\n", i + 10);
      if (next != std::string::npos && source[next] == '(') return true;
    }
  }
  return false;
}

// ------------------------------------------------------------ the compile
//
// glslang's HLSL front end crashes on some broken sources instead of
// reporting them, so it never runs in the game's own process. One child
// process, forked at the first compile, compiles every source it is sent
// over a socket and answers with SPIR-V or the messages; it touches nothing
// else of the parent's state and leaves with _exit. A child that dies,
// hangs or answers garbage fails that one compile; the next compile starts
// a new child. One child for all keeps start-up as fast as compiling in
// process: the fork and glslang's start-up are paid once.

// The compile itself, in the child.
bool CompileHlsl(const std::string& source, const std::string& name, const std::string& entry, ShaderStage stage,
                 EShLanguage language, std::vector<uint32_t>* spirv, std::string* log) {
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

// A request: four lengths-or-values (stage, entry, name, source), then the
// three texts. An answer: one byte ('S' SPIR-V, 'E' messages), the length
// of what follows, then the bytes.
struct RequestHeader {
  uint32_t stage, entryBytes, nameBytes, sourceBytes;
};
constexpr uint32_t kNameCap = 4096;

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

bool ReadExactly(int fd, void* data, size_t bytes) {
  char* p = static_cast<char*>(data);
  while (bytes > 0) {
    ssize_t n = read(fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteExactly(int fd, const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = send(fd, p, bytes, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void ServeCompiles(int fd) {
  CatchFatalSignals();
  glslang::InitializeProcess();
  for (;;) {
    RequestHeader header;
    if (!ReadExactly(fd, &header, sizeof header) || header.stage > 3 || header.entryBytes > kNameCap ||
        header.nameBytes > kNameCap || header.sourceBytes > ContentFile::kShaderCap)
      _exit(0);
    std::string entry(header.entryBytes, '\0'), name(header.nameBytes, '\0'), source(header.sourceBytes, '\0');
    if (!ReadExactly(fd, entry.data(), entry.size()) || !ReadExactly(fd, name.data(), name.size()) ||
        !ReadExactly(fd, source.data(), source.size()))
      _exit(0);
    static const EShLanguage kLanguages[] = {EShLangVertex, EShLangFragment, EShLangGeometry, EShLangCompute};
    std::vector<uint32_t> spirv;
    std::string log;
    bool ok = CompileHlsl(source, name, entry, static_cast<ShaderStage>(header.stage), kLanguages[header.stage],
                          &spirv, &log);
    const char kind = ok ? 'S' : 'E';
    const void* data = ok ? static_cast<const void*>(spirv.data()) : static_cast<const void*>(log.data());
    uint32_t length = static_cast<uint32_t>(std::min<size_t>(ok ? spirv.size() * 4 : log.size(), kAnswerCap));
    if (!WriteExactly(fd, &kind, 1) || !WriteExactly(fd, &length, 4) || !WriteExactly(fd, data, length)) _exit(0);
  }
}

enum class Outcome { Compiled, Refused, Failed };

class CompileChild {
 public:
  ~CompileChild() { Stop(); }

  Outcome Compile(const std::string& source, const std::string& name, const std::string& entry, ShaderStage stage,
                  std::vector<uint32_t>* spirv, std::string* log) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (source.size() > ContentFile::kShaderCap || name.size() > kNameCap || entry.size() > kNameCap) {
      *log = name.substr(0, kNameCap) + ": larger than a shader may be\n";
      return Outcome::Refused;
    }
    if (Inherited()) Forget();
    if (m_pid < 0 && !Start(log)) {
      *log = name + ": " + *log;
      return Outcome::Refused;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCompileSeconds);
    RequestHeader header{static_cast<uint32_t>(stage), static_cast<uint32_t>(entry.size()),
                         static_cast<uint32_t>(name.size()), static_cast<uint32_t>(source.size())};
    char kind = 0;
    uint32_t length = 0;
    std::string answer;
    bool answered = Send(&header, sizeof header, deadline) && Send(entry.data(), entry.size(), deadline) &&
                    Send(name.data(), name.size(), deadline) && Send(source.data(), source.size(), deadline) &&
                    Receive(&kind, 1, deadline) && Receive(&length, 4, deadline) && length <= kAnswerCap &&
                    (kind == 'S' || kind == 'E');
    if (answered) {
      answer.resize(length);
      answered = Receive(answer.data(), length, deadline);
    }
    if (!answered) {
      // Crashed, hung or lost: the next compile starts a fresh child.
      Stop();
      *log = "the shader compiler failed on " + name + "\n";
      return Outcome::Failed;
    }
    if (kind == 'E') {
      *log = answer;
      return Outcome::Refused;
    }
    if (length == 0 || length % 4 != 0) {
      *log = "the shader compiler failed on " + name + "\n";
      return Outcome::Failed;
    }
    spirv->resize(length / 4);
    std::memcpy(spirv->data(), answer.data(), length);
    return Outcome::Compiled;
  }

 private:
  bool Start(std::string* why) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      *why = std::string("the shader compiler could not be started: ") + std::strerror(errno) + "\n";
      return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
      *why = std::string("the shader compiler could not be started: ") + std::strerror(errno) + "\n";
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (pid == 0) {
      // The child keeps its socket and the standard streams only: a copy of
      // any other descriptor (a pipe to the browser, say) would keep it
      // open after the game closed it.
      int fd = fds[1] == 3 ? 3 : dup2(fds[1], 3);
      if (fd == 3) close_range(4, ~0u, 0);
      ServeCompiles(3);
    }
    close(fds[1]);
    m_pid = pid;
    m_fd = fds[0];
    m_owner = getpid();
    return true;
  }

  // The child belongs to the process that started it. A process forked
  // from that one (a test's death test, say) holds a copy of this record:
  // it starts a child of its own, and ending it leaves the other one be.
  bool Inherited() const { return m_pid > 0 && m_owner != getpid(); }
  void Forget() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_pid = -1;
  }

  void Stop() {
    if (m_pid > 0 && !Inherited()) {
      kill(m_pid, SIGKILL);
      while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    Forget();
  }

  // Both directions wait at most until the deadline.
  bool Wait(short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{m_fd, events, 0};
      int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0;
    }
  }

  bool Send(const void* data, size_t bytes, std::chrono::steady_clock::time_point deadline) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
      if (!Wait(POLLOUT, deadline)) return false;
      ssize_t n = send(m_fd, p, bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      p += n;
      bytes -= static_cast<size_t>(n);
    }
    return true;
  }

  bool Receive(void* data, size_t bytes, std::chrono::steady_clock::time_point deadline) {
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
      if (!Wait(POLLIN, deadline)) return false;
      ssize_t n = recv(m_fd, p, bytes, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      p += n;
      bytes -= static_cast<size_t>(n);
    }
    return true;
  }

  std::mutex m_mutex;
  pid_t m_pid = -1;
  pid_t m_owner = -1;
  int m_fd = -1;
};

Outcome CompileInChild(const std::string& source, const std::string& name, const std::string& entry,
                       ShaderStage stage, std::vector<uint32_t>* spirv, std::string* log) {
  static CompileChild child;
  return child.Compile(source, name, entry, stage, spirv, log);
}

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

// SPIR-V words ready for translation: constant buffers packed, varyings
// widened.
bool Prepare(const void* code, size_t bytes, ShaderStage stage, std::vector<uint32_t>* words, std::string* errors) {
  if (!code || bytes < 20 || bytes % 4 != 0) {
    *errors = "not SPIR-V code";
    return false;
  }
  words->resize(bytes / 4);
  std::memcpy(words->data(), code, bytes);
  SpirvModule module;
  if (!module.Parse(*words, errors) || !PackConstantBuffers(module, errors)) return false;
  // Widening is best effort: a shader it cannot follow keeps its varyings'
  // declared types, which then must match the next stage's exactly.
  std::string why;
  WidenVaryings(module, stage != ShaderStage::Vertex, stage != ShaderStage::Pixel, &why);
  *words = module.Words();
  return true;
}

}  // namespace

HRESULT TranslateSpirv(const void* code, size_t bytes, ShaderStage stage, BlobPtr* out, std::string* errors) {
  out->reset();
  std::vector<uint32_t> words;
  if (!Prepare(code, bytes, stage, &words, errors)) return E_INVALIDARG;
  auto blob = std::make_shared<Blob>();
  blob->bytes.assign(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + bytes);
  blob->stage = stage;
  try {
    blob->glsl = Translate(std::move(words), stage, kIntoPixel, blob.get());
  } catch (const std::exception& e) {
    *errors = std::string("SPIR-V to GLSL: ") + e.what();
    return E_FAIL;
  }
  *out = std::move(blob);
  return S_OK;
}

std::string TranslateVertexBeforeGeometry(const void* code, size_t bytes) {
  std::vector<uint32_t> words;
  std::string errors;
  if (!Prepare(code, bytes, ShaderStage::Vertex, &words, &errors)) return {};
  try {
    return Translate(std::move(words), ShaderStage::Vertex, kIntoGeometry, nullptr);
  } catch (const std::exception&) {
    return {};
  }
}

HRESULT CompileFromSource(const std::string& source, const std::string& name, const std::string& entry,
                          const std::string& profile, BlobPtr* code, BlobPtr* errors) {
  if (code) code->reset();
  if (errors) errors->reset();
  ShaderStage stage;
  if (!StageFromProfile(profile, &stage)) {
    if (errors) *errors = TextBlob(name + ": unknown profile \"" + profile + "\"\n");
    return E_INVALIDARG;
  }
  if (UsesPackOffset(source)) {
    if (errors)
      *errors = TextBlob(name + ": error: packoffset is not supported: constant buffer members are placed in the "
                                "order they are declared, as Direct3D packs them\n");
    return E_FAIL;
  }
  std::vector<uint32_t> spirv;
  std::string log;
  Outcome outcome = CompileInChild(source, name, entry, stage, &spirv, &log);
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
