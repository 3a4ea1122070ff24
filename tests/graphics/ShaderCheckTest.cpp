// shadercheck accepts sound shaders and reports each kind of problem.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

// Runs the built shadercheck program as a separate process over small folders of HLSL sources and
// judges it by its exit status and its printed text. Each test writes its sources into a temporary
// folder, passes the path to Check, and searches the CheckRun it gets back. File names matter as
// much as contents, since they give a shader's stage and the vertex shader it is matched with. The
// status is the raw value from std::system: zero means success, but an exit code has to be taken
// out with the wait macros.
struct CheckRun {
  int status;
  std::string output;
};

// The arguments and paths go into a shell command without quotes, so they must not contain spaces
// or shell characters. out.txt lands in dir, which in some tests is also the folder being checked,
// so the program meets a file there that is no shader.
CheckRun Check(const TestSupport::TempDir& dir, const std::string& args) {
  std::string out = (dir.Path() / "out.txt").string();
  // The variable makes Mesa render in software, for this one process only. Errors are redirected
  // after the output is, so both end up in the same file.
  std::string command = "LIBGL_ALWAYS_SOFTWARE=1 " + std::string(VANTOREL_BINARY_DIR) + "/bin/shadercheck " + args +
                        " > " + out + " 2>&1";
  int status = std::system(command.c_str());
  return {status, TestSupport::ReadFile(out)};
}

// The vertex shader of the Mesh group in all the tests. It writes TEXCOORD0 and COLOR but no
// NORMAL, and the two NORMAL cases below depend on that.
const char* kVS = R"(
cbuffer PerFrame : register(b0) { matrix View; matrix Proj; };
struct VSIn { float3 pos : POSITION; float2 uv : TEXTURE; };
struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 col : COLOR; };
VSOut main(VSIn i) { VSOut o; o.pos = mul(Proj, mul(View, float4(i.pos, 1))); o.uv = i.uv; o.col = 1; return o; }
)";

// Reads COLOR and TEXCOORD0 in the opposite order to kVS, so stages have to be matched by semantic
// and not by position. The commented-out texture has no register and must not be reported.
const char* kPS = R"(
Texture2D tex : register(t0); // Texture2D commented;
SamplerState samp : register(s2);
struct PSIn { float4 pos : SV_Position; float4 col : COLOR; float2 uv : TEXCOORD0; };
float4 main(PSIn i) : SV_Target { return tex.Sample(samp, i.uv) * i.col; }
)";

// Constant buffers packed as Direct3D packs them: a float2 after a float,
// a float after an array, a float after a matrix (a comment may name
// packoffset).
const char* kPackedPS = R"(
cbuffer Packed : register(b1) { float a; float2 b; float k[3]; float tail; float3x3 R; float s; };  // no packoffset(c0)
float4 main(float4 p : SV_Position) : SV_Target { return a + b.x + k[2] + tail + R[1][1] + s; }
)";

TEST(ShaderCheck, AcceptsMatchingShadersAndAnEmptyFolder) {
  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.Path() / "shaders/MeshVS.hlsl", kVS);
  TestSupport::WriteFile(dir.Path() / "shaders/MeshPS.hlsl", kPS);
  TestSupport::WriteFile(dir.Path() / "shaders/MeshPSDark.hlsl", kPS);
  TestSupport::WriteFile(dir.Path() / "shaders/PackedPS.hlsl", kPackedPS);
  CheckRun run = Check(dir, (dir.Path() / "shaders").string());
  EXPECT_EQ(run.status, 0) << run.output;
  // All four files count: the Mesh vertex shader, its two pixel shaders, and PackedPS, which has
  // no vertex shader to match and is accepted alone.
  EXPECT_NE(run.output.find("4 shader(s) OK"), std::string::npos) << run.output;
  TestSupport::WriteFile(dir.Path() / "empty/readme.txt", "");
  EXPECT_EQ(Check(dir, (dir.Path() / "empty").string()).status, 0);
}

TEST(ShaderCheck, ReportsEachKindOfProblem) {
  struct Case {
    const char* name;
    const char* source;
    const char* expected;
  };
  // Each source has one problem, and expected is a piece of the message for it. In the array case,
  // 5000 elements of 16 bytes make 80000 bytes, above the limit of 65536.
  const Case cases[] = {
      {"NoRegisterPS.hlsl", "Texture2D tex;\nfloat4 main(float4 p : SV_Position) : SV_Target { return tex.Load(int3(0,0,0)); }\n",
       "'tex' has no register()"},
      {"ArrayPS.hlsl",
       "cbuffer Big : register(b1) { float4 many[5000]; };\nfloat4 main(float4 p : SV_Position) : SV_Target { return many[4999]; }\n",
       "larger than 65536 bytes"},
      {"PlacedPS.hlsl",
       "cbuffer Placed : register(b1) { float a : packoffset(c1.y); };\n// packoffset(c0) in a comment is no use\n"
       "float4 main(float4 p : SV_Position) : SV_Target { return a; }\n",
       "packoffset is not supported"},
      {"SyntaxPS.hlsl", "float4 main() : SV_Target { return undefinedThing; }\n", "undefinedThing"},
      {"MeshPS.hlsl",
       "struct PSIn { float4 pos : SV_Position; float3 n : NORMAL; };\nfloat4 main(PSIn i) : SV_Target { return i.n.x; }\n",
       "NORMAL0 is not written"},
      // A pixel shader named with a suffix belongs to the group before its
      // stage and is checked against the group's vertex shader.
      {"MeshPSDark.hlsl",
       "struct PSIn { float4 pos : SV_Position; float3 n : NORMAL; };\nfloat4 main(PSIn i) : SV_Target { return i.n.x; }\n",
       "NORMAL0 is not written"},
      {"Mesh.hlsl", "float4 main() : SV_Target { return 0; }\n", "holds no VS, GS or PS"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that a message can't come from an earlier source. The vertex
    // shader beside it is sound, and no case overwrites it.
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir.Path() / "MeshVS.hlsl", kVS);
    TestSupport::WriteFile(dir.Path() / c.name, c.source);
    CheckRun run = Check(dir, dir.Str());
    EXPECT_NE(run.status, 0) << c.name;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.name << ": " << run.output;
  }
}

// Sources that make the compiler library crash: each is reported and the
// check goes on to the others.
TEST(ShaderCheck, SurvivesSourcesThatCrashTheCompiler) {
  TestSupport::TempDir dir;
  const std::filesystem::path fixtures = TestSupport::SourceDir() / "tests/graphics/fixtures/hlsl-compiler-crashes";
  for (const char* name : {"BrokenAPS.hlsl", "BrokenBVS.hlsl", "BrokenCPS.hlsl"})
    TestSupport::WriteFile(dir.Path() / name, TestSupport::ReadFile(fixtures / name));
  TestSupport::WriteFile(dir.Path() / "MeshVS.hlsl", kVS);
  TestSupport::WriteFile(dir.Path() / "MeshPS.hlsl", kPS);
  CheckRun run = Check(dir, dir.Str());
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  // A shell usually turns a child's death by signal into an exit code above 128, so a normal exit
  // isn't proof enough. Exactly 1 shows that the program itself lived to report its findings.
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
  for (const char* name : {"BrokenAPS.hlsl", "BrokenBVS.hlsl", "BrokenCPS.hlsl"})
    EXPECT_NE(run.output.find("the shader compiler failed on " + (dir.Path() / name).string()), std::string::npos)
        << name << ": " << run.output;
  // Three broken sources and three problems, so the sound Mesh pair added none.
  EXPECT_NE(run.output.find("shadercheck: 3 problem(s)"), std::string::npos) << run.output;
}

}  // namespace
