// shadercheck [--pipeline A.hlsl,B.hlsl[,C.hlsl]]... FILE-OR-FOLDER...
//
// Compiles every HLSL file through the renderer's path (glslang HLSL front
// end in a child process -> SPIR-V -> GLSL 4.50 -> GL shader) and fails on:
//   - a compile error, or a source that makes the compiler library crash
//     (reported as such; the check goes on with the other files),
//   - a constant buffer, texture or sampler declared without register(),
//   - varyings of consecutive stages that do not match by semantic,
//   - a pipeline whose stages do not link into one program as a draw with
//     them bound links them.
// The stage comes from the file name: the last VS, GS or PS of its stem
// (MeshVS.hlsl, MeshPSDark.hlsl). Files sharing the part before it form one
// group, and every pixel shader of a group is checked against the group's
// vertex (and geometry) shader; --pipeline names other pipelines.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compat/d3d11/D3D11.h"
#include "compat/files/ContentFile.h"

namespace fs = std::filesystem;

namespace {

struct Unit {
  std::string path;
  char stage = 0;  // 'V', 'G', 'P'
  std::string prefix;
  d3d11::BlobPtr code;
  d3d11::ShaderPtr shader;
};

int g_problems = 0;

void Problem(const std::string& path, const std::string& text) {
  std::fprintf(stderr, "shadercheck: %s: %s\n", path.c_str(), text.c_str());
  ++g_problems;
}

std::string ReadText(const std::string& path) {
  std::string text;
  ContentFile::Read(path.c_str(), ContentFile::kShaderCap, text);  // unreadable: the compile reports it
  return text;
}

// The source without comments, and with the insides of braces and
// parentheses removed: what remains are the top-level declarations.
std::string TopLevel(const std::string& source) {
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source.compare(i, 2, "//") == 0) {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (source.compare(i, 2, "/*") == 0) {
      size_t end = source.find("*/", i + 2);
      i = end == std::string::npos ? source.size() : end + 1;
      continue;
    }
    char c = source[i];
    if (c == '{' || c == '(') {
      if (depth == 0) out += c;
      ++depth;
    } else if (c == '}' || c == ')') {
      depth = std::max(0, depth - 1);
      if (depth == 0) out += (c == '}' ? "};" : ")");
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

bool IsResourceType(const std::string& word) {
  return word.rfind("Texture", 0) == 0 || word.rfind("RWTexture", 0) == 0 || word == "SamplerState" ||
         word == "SamplerComparisonState" || word == "StructuredBuffer" || word == "Buffer";
}

std::string Word(const std::string& text, size_t* at) {
  while (*at < text.size() && std::isspace(static_cast<unsigned char>(text[*at]))) ++*at;
  size_t begin = *at;
  while (*at < text.size() && (std::isalnum(static_cast<unsigned char>(text[*at])) || text[*at] == '_')) ++*at;
  return text.substr(begin, *at - begin);
}

void CheckRegisters(const Unit& u, const std::string& source) {
  std::stringstream top(TopLevel(source));
  std::string statement;
  while (std::getline(top, statement, ';')) {
    std::string header = statement.substr(0, statement.find('{'));
    size_t at = 0;
    std::string word = Word(header, &at);
    if (word == "cbuffer" || word == "tbuffer") {
      std::string name = Word(header, &at);
      if (header.find("register") == std::string::npos)
        Problem(u.path, "constant buffer '" + name + "' has no register()");
    } else if (IsResourceType(word) && header.find('(') == std::string::npos) {
      if (header.find("register") == std::string::npos) {
        size_t close = header.find('>');
        size_t from = close == std::string::npos ? at : close + 1;
        Problem(u.path, "'" + Word(header, &from) + "' has no register()");
      }
    }
  }
}

std::string Key(const d3d11::ShaderInput& io) { return io.semantic + std::to_string(io.semanticIndex); }

// Every input of `next` must be an output of `previous` of the same kind.
void CheckLink(const Unit& previous, const Unit& next) {
  for (const auto& in : next.code->inputs) {
    auto match = std::find_if(previous.code->outputs.begin(), previous.code->outputs.end(),
                              [&](const d3d11::ShaderInput& out) { return Key(out) == Key(in); });
    if (match == previous.code->outputs.end())
      Problem(next.path, "input " + Key(in) + " is not written by " + previous.path);
    else if (match->baseType != in.baseType)
      Problem(next.path, "input " + Key(in) + " differs in type from " + previous.path);
  }
}

void CheckPipeline(const std::vector<const Unit*>& stages) {
  for (size_t i = 1; i < stages.size(); ++i)
    if (stages[i - 1]->code && stages[i]->code) CheckLink(*stages[i - 1], *stages[i]);
  // Vertex, optional geometry, pixel: linked as a draw links them.
  if (stages.size() < 2 || stages.size() > 3 || stages.front()->stage != 'V' || stages.back()->stage != 'P') return;
  const Unit* geometry = stages.size() == 3 ? stages[1] : nullptr;
  if (geometry && geometry->stage != 'G') return;
  for (const Unit* u : stages)
    if (!u->shader) return;
  std::string log;
  GLuint program = d3d11::Device::LinkPipeline(*stages.front()->shader, geometry ? geometry->shader.get() : nullptr,
                                               *stages.back()->shader, &log);
  if (!program) Problem(stages.back()->path, "the pipeline does not link: " + log);
  glDeleteProgram(program);
}

// The stage is the last VS, GS or PS in the stem; what comes before it
// names the group ("CompositePSDark" is a pixel shader of "Composite").
bool StageOf(const fs::path& path, char* stage, std::string* prefix) {
  const std::string stem = path.stem().string();
  size_t at = std::string::npos;
  for (const char* tag : {"VS", "GS", "PS"}) {
    const size_t found = stem.rfind(tag);
    if (found != std::string::npos && (at == std::string::npos || found > at)) at = found;
  }
  if (at == std::string::npos) return false;
  *stage = stem[at];
  *prefix = (path.parent_path() / stem.substr(0, at)).string();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::vector<std::vector<std::string>> pipelines;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--pipeline" && i + 1 < argc) {
      std::vector<std::string> names;
      std::stringstream list(argv[++i]);
      std::string name;
      while (std::getline(list, name, ',')) names.push_back(name);
      pipelines.push_back(names);
    } else if (arg == "--help" || arg == "-h") {
      std::printf("usage: shadercheck [--pipeline A,B[,C]]... FILE-OR-FOLDER...\n");
      return 0;
    } else {
      inputs.push_back(arg);
    }
  }
  std::vector<Unit> units;
  for (const std::string& input : inputs) {
    std::vector<fs::path> files;
    if (fs::is_directory(input)) {
      for (const auto& entry : fs::directory_iterator(input))
        if (entry.path().extension() == ".hlsl") files.push_back(entry.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(input);
    }
    for (const fs::path& file : files) {
      Unit u;
      u.path = file.string();
      if (!StageOf(file, &u.stage, &u.prefix)) {
        Problem(u.path, "the name holds no VS, GS or PS");
        continue;
      }
      units.push_back(u);
    }
  }
  if (units.empty()) {
    std::printf("shadercheck: no shaders\n");
    return g_problems ? 1 : 0;
  }

  // A GL context to link the programs.
  d3d11::DevicePtr device;
  d3d11::ContextPtr context;
  std::string error;
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  if (d3d11::CreateDevice(nullptr, &device, &context, &error) != d3d11::S_OK) {
    std::fprintf(stderr, "shadercheck: no GL 4.5 context: %s\n", error.c_str());
    return 1;
  }

  for (Unit& u : units) {
    std::string source = ReadText(u.path);
    CheckRegisters(u, source);
    const char* profile = u.stage == 'V' ? "vs_5_0" : u.stage == 'G' ? "gs_5_0" : "ps_5_0";
    d3d11::BlobPtr errors;
    if (d3d11::CompileFromFile(u.path, "main", profile, 0x800, &u.code, &errors) != d3d11::S_OK) {
      std::string text = errors ? std::string(errors->bytes.begin(), errors->bytes.end()) : "compilation failed";
      Problem(u.path, text);
      continue;
    }
    d3d11::HRESULT hr = u.stage == 'V'   ? device->CreateVertexShader(*u.code, &u.shader)
                        : u.stage == 'G' ? device->CreateGeometryShader(*u.code, &u.shader)
                                         : device->CreatePixelShader(*u.code, &u.shader);
    if (hr != d3d11::S_OK) Problem(u.path, device->LastError());
  }

  // A group's vertex and geometry shader, and each of its pixel shaders.
  struct Group {
    const Unit* vertex = nullptr;
    const Unit* geometry = nullptr;
    std::vector<const Unit*> pixels;
  };
  std::map<std::string, Group> groups;
  for (const Unit& u : units) {
    Group& g = groups[u.prefix];
    if (u.stage == 'V') g.vertex = &u;
    else if (u.stage == 'G') g.geometry = &u;
    else g.pixels.push_back(&u);
  }
  for (const auto& [prefix, group] : groups) {
    if (!group.vertex) continue;
    for (const Unit* pixel : group.pixels) {
      std::vector<const Unit*> chain = {group.vertex};
      if (group.geometry) chain.push_back(group.geometry);
      chain.push_back(pixel);
      CheckPipeline(chain);
    }
  }
  for (const auto& names : pipelines) {
    std::vector<const Unit*> chain;
    for (const std::string& name : names) {
      auto it = std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.path == name; });
      if (it == units.end()) Problem(name, "named in --pipeline but not checked");
      else chain.push_back(&*it);
    }
    CheckPipeline(chain);
  }

  if (g_problems) {
    std::fprintf(stderr, "shadercheck: %d problem(s)\n", g_problems);
    return 1;
  }
  std::printf("shadercheck: %zu shader(s) OK\n", units.size());
  return 0;
}
