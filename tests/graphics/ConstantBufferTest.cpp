// Constant buffers read the bytes Direct3D gives each member. For every
// layout of the table each member is written at its Direct3D offset through
// UpdateResource (everything else holds a poison word) and read back by a
// shader, one value per pixel of a float target, bit for bit.
//
// The offsets are written out by hand from Direct3D's packing: 16-byte
// registers; a member never straddles one; arrays, matrices and structs
// start a new one; each array element and each matrix column (row for
// row_major) takes its own; the next member may share the last one.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "GpuFixture.h"
#include "TestSupport.h"

using namespace gputest;
using Kivo::ResourceHandle;

namespace {

constexpr uint32_t kPoison = 0x7F7F7F7Fu;  // a float of 3.39e38: never a value below

// One value the shader reads: an HLSL expression (cast to float by the
// shader), the byte offset Direct3D gives it, and how it is stored.
struct Read {
  std::string expression;
  uint32_t offset;
  char kind;  // 'f' float, 'i' int, 'u' uint, 'T' bool true, 'F' bool false
};

struct Layout {
  std::string name;
  std::string declarations;  // the cbuffer's members (and the structs they use)
  uint32_t bytes;            // Direct3D's size of the buffer
  std::vector<Read> reads;
  // When set, the shader picks value i with this code (which sets `picked`)
  // instead of one branch per read; expressions are then unused.
  std::string selector = {};
  std::string structs = {};  // declared before the cbuffer
  bool inVertexShader = false;
};

std::vector<Read> Scalar(const std::string& name, uint32_t offset, char kind = 'f') {
  return {{name, offset, kind}};
}

std::vector<Read> Vector(const std::string& name, uint32_t offset, int components, char kind = 'f') {
  std::vector<Read> reads;
  for (int c = 0; c < components; ++c) reads.push_back({name + "[" + std::to_string(c) + "]", offset + 4u * c, kind});
  return reads;
}

// Element [row][column] of an HLSL matrix: column-major matrices keep one
// column per register, row_major ones one row per register.
std::vector<Read> Matrix(const std::string& name, uint32_t offset, int rows, int columns, bool rowMajor) {
  std::vector<Read> reads;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      uint32_t at = rowMajor ? offset + 16u * i + 4u * j : offset + 16u * j + 4u * i;
      reads.push_back({name + "[" + std::to_string(i) + "][" + std::to_string(j) + "]", at, 'f'});
    }
  return reads;
}

std::vector<Read> Join(std::initializer_list<std::vector<Read>> parts) {
  std::vector<Read> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The value read k holds, as the shader returns it.
float Expected(const Read& r, size_t k) {
  switch (r.kind) {
    case 'i': return static_cast<float>(-1000 - static_cast<int>(k));
    case 'u': return static_cast<float>(3000 + k);
    case 'T': return 1.0f;
    case 'F': return 0.0f;
    default: return 100.0f + static_cast<float>(k) * 0.25f;
  }
}

// The word stored for it in the buffer.
uint32_t Stored(const Read& r, size_t k) {
  float value = Expected(r, k);
  uint32_t word = 0;
  switch (r.kind) {
    case 'i': {
      int32_t i = static_cast<int32_t>(value);
      std::memcpy(&word, &i, 4);
      return word;
    }
    case 'u': return static_cast<uint32_t>(value);
    case 'T': return 7;  // any non-zero word is true
    case 'F': return 0;
    default: std::memcpy(&word, &value, 4); return word;
  }
}

std::string Selection(const Layout& layout) {
  if (!layout.selector.empty()) return layout.selector;
  // Plain ifs, not an else-if chain: the driver limits how deep control
  // flow may nest.
  std::ostringstream s;
  for (size_t k = 0; k < layout.reads.size(); ++k)
    s << "  if (i == " << k << "u) picked = float(" << layout.reads[k].expression << ");\n";
  return s.str();
}

// Pixel i of the 64-wide target shows value i.
std::string PixelShader(const Layout& layout) {
  std::ostringstream s;
  s << layout.structs << "cbuffer Under : register(b3) {\n" << layout.declarations << "\n};\n";
  if (layout.inVertexShader) {
    s << "float4 main(float4 pos : SV_Position, nointerpolation float value : VALUE) : SV_Target {\n"
         "  return float4(value, 0, 0, 1);\n}\n";
    return s.str();
  }
  s << "float4 main(float4 pos : SV_Position) : SV_Target {\n"
       "  uint i = uint(pos.x) + uint(pos.y) * 64u;\n"
       "  float picked = -1.0;\n"
    << Selection(layout) << "  return float4(picked, 0, 0, 1);\n}\n";
  return s.str();
}

// A full-screen triangle; or, when the vertex shader reads the buffer, one
// point per value on its own pixel.
std::string VertexShader(const Layout& layout) {
  std::ostringstream s;
  if (!layout.inVertexShader) {
    s << "float4 main(uint id : SV_VertexID) : SV_Position {\n"
         "  return float4(id == 1 ? 3.0 : -1.0, id == 2 ? -3.0 : 1.0, 0.5, 1.0);\n}\n";
    return s.str();
  }
  s << layout.structs << "cbuffer Under : register(b3) {\n" << layout.declarations << "\n};\n"
    << "struct VSOut { float4 pos : SV_Position; nointerpolation float value : VALUE; };\n"
       "VSOut main(uint i : SV_VertexID) {\n"
       "  float picked = -1.0;\n"
    << Selection(layout)
    << "  VSOut o;\n"
       "  o.pos = float4((float(i % 64u) + 0.5) / 32.0 - 1.0, 1.0 - (float(i / 64u) + 0.5) / 32.0, 0.5, 1.0);\n"
       "  o.value = picked;\n  return o;\n}\n";
  return s.str();
}

std::vector<Layout> Layouts() {
  std::vector<Layout> table;

  table.push_back({"scalars and vectors share registers without straddling",
                   "float a; float2 b; float e; float3 f; float g; float2 h; float3 k;", 60,
                   Join({Scalar("a", 0), Vector("b", 4, 2), Scalar("e", 12), Vector("f", 16, 3), Scalar("g", 28),
                         Vector("h", 32, 2), Vector("k", 48, 3)})});

  table.push_back({"the member after an array fills its last register",
                   "float k[3]; float tail; float2 pair[2]; float2 t2; float3 t3; float4 w[2]; float last;", 132,
                   Join({Scalar("k[0]", 0), Scalar("k[1]", 16), Scalar("k[2]", 32), Scalar("tail", 36),
                         Vector("pair[0]", 48, 2), Vector("pair[1]", 64, 2), Vector("t2", 72, 2), Vector("t3", 80, 3),
                         Vector("w[0]", 96, 4), Vector("w[1]", 112, 4), Scalar("last", 128)})});

  table.push_back({"column-major matrices keep a column per register",
                   "float3x3 R; float s; float4x4 M; float2x3 N; float t; matrix W; float u;", 228,
                   Join({Matrix("R", 0, 3, 3, false), Scalar("s", 44), Matrix("M", 48, 4, 4, false),
                         Matrix("N", 112, 2, 3, false), Scalar("t", 152), Matrix("W", 160, 4, 4, false),
                         Scalar("u", 224)})});

  table.push_back({"row_major matrices keep a row per register",
                   "row_major float3x3 R; float s; row_major float2x3 N; float t; row_major float3x2 P; float u;"
                   " row_major float4x4 M;",
                   192,
                   Join({Matrix("R", 0, 3, 3, true), Scalar("s", 44), Matrix("N", 48, 2, 3, true), Scalar("t", 76),
                         Matrix("P", 80, 3, 2, true), Scalar("u", 120), Matrix("M", 128, 4, 4, true)})});

  table.push_back({"matrix arrays: every matrix starts a register, the next member fills the last",
                   "float3x3 rot[2]; float after; row_major float2x2 pair[2]; float end;", 156,
                   Join({Matrix("rot[0]", 0, 3, 3, false), Matrix("rot[1]", 48, 3, 3, false), Scalar("after", 92),
                         Matrix("pair[0]", 96, 2, 2, true), Matrix("pair[1]", 128, 2, 2, true),
                         Scalar("end", 152)})});

  {
    Layout l{"structs start a register, are not padded, and nest",
             "float lead; Outer o; float after; Inner arr[2]; float last;", 128, {}};
    l.structs = "struct Inner { float a; float2 b; float3 c; };\nstruct Outer { float x; Inner inner; };\n";
    // Inner: a 0, b 4, c 16 (would straddle), 28 bytes. Outer: x 0, inner 16, 44 bytes.
    l.reads = Join({Scalar("lead", 0), Scalar("o.x", 16), Scalar("o.inner.a", 32), Vector("o.inner.b", 36, 2),
                    Vector("o.inner.c", 48, 3), Scalar("after", 60), Scalar("arr[0].a", 64), Vector("arr[0].b", 68, 2),
                    Vector("arr[0].c", 80, 3), Scalar("arr[1].a", 96), Vector("arr[1].b", 100, 2),
                    Vector("arr[1].c", 112, 3), Scalar("last", 124)});
    table.push_back(l);
  }

  table.push_back({"integers and booleans are four-byte words",
                   "int si; uint u; bool yes; bool no; int2 iv; uint3 uv; int ia[2]; float f; bool4 flags;", 96,
                   Join({Scalar("si", 0, 'i'), Scalar("u", 4, 'u'), Scalar("yes", 8, 'T'), Scalar("no", 12, 'F'),
                         Vector("iv", 16, 2, 'i'), Vector("uv", 32, 3, 'u'), Scalar("ia[0]", 48, 'i'),
                         Scalar("ia[1]", 64, 'i'), Scalar("f", 68),
                         {{"flags.x", 80, 'T'}, {"flags.y", 84, 'F'}, {"flags.z", 88, 'T'}, {"flags.w", 92, 'F'}}})});

  // The buffers the game's frame fills (bound to both stages).
  table.push_back({"camera: five matrices", "matrix View; matrix View2; matrix Projection; matrix Projection2;"
                                            " matrix ViewProjection;",
                   320,
                   Join({Matrix("View", 0, 4, 4, false), Matrix("View2", 64, 4, 4, false),
                         Matrix("Projection", 128, 4, 4, false), Matrix("Projection2", 192, 4, 4, false),
                         Matrix("ViewProjection", 256, 4, 4, false)})});
  {
    Layout l{"object: the world matrix, read by the vertex shader", "matrix World;", 64,
             Matrix("World", 0, 4, 4, false)};
    l.inVertexShader = true;
    table.push_back(l);
  }
  table.push_back({"material: eye, sky flag, emissive colour, levitation",
                   "float3 EyePosition; float Sky; float4 Emissive; float Levitation;", 36,
                   Join({Vector("EyePosition", 0, 3), Scalar("Sky", 12), Vector("Emissive", 16, 4),
                         Scalar("Levitation", 32)})});
  {
    Layout l{"screen: the orthographic matrix and two floats, read by the vertex shader",
             "matrix Orthographic; float2 Unused;", 72,
             Join({Matrix("Orthographic", 0, 4, 4, false), Vector("Unused", 64, 2)})};
    l.inVertexShader = true;
    table.push_back(l);
  }
  {
    // 200 records of 48 bytes and 16 bytes after them, read with indices
    // known only at run time.
    Layout l{"particles: 200 records chosen at run time", "Particle Particles[200]; float4 Tail;", 9616, {}};
    l.structs = "struct Particle { float3 Position; float SizeX; float2 Zero; float Rotation; float SizeY;"
                " float4 Colour; };\n";
    const uint32_t fields[12] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44};
    for (uint32_t record = 0; record < 200; ++record)
      for (uint32_t f = 0; f < 12; ++f) l.reads.push_back({"", record * 48 + fields[f], 'f'});
    for (uint32_t c = 0; c < 4; ++c) l.reads.push_back({"", 9600 + 4 * c, 'f'});
    l.selector =
        "  if (i < 2400u) {\n"
        "    Particle p = Particles[i / 12u];\n"
        "    float fields[12] = { p.Position.x, p.Position.y, p.Position.z, p.SizeX, p.Zero.x, p.Zero.y,\n"
        "                         p.Rotation, p.SizeY, p.Colour.x, p.Colour.y, p.Colour.z, p.Colour.w };\n"
        "    picked = fields[i % 12u];\n"
        "  } else if (i < 2404u) {\n"
        "    picked = Tail[i - 2400u];\n"
        "  }\n";
    table.push_back(l);
  }
  {
    Layout l{"lights: an array of records with a count after it", "Light Lights[8]; uint Count; float2 Fade;", 392,
             {}};
    l.structs = "struct Light { float4 Colour; float3 Position; float Range; float2 Attenuation; };\n";
    // Light: Colour 0, Position 16, Range 28, Attenuation 32; 40 bytes, 48 apart.
    for (int n = 0; n < 8; ++n) {
      std::string e = "Lights[" + std::to_string(n) + "]";
      uint32_t base = 48u * n;
      for (const auto& r : Join({Vector(e + ".Colour", base, 4), Vector(e + ".Position", base + 16, 3),
                                 Scalar(e + ".Range", base + 28), Vector(e + ".Attenuation", base + 32, 2)}))
        l.reads.push_back(r);
    }
    // Count shares the last light's register; Fade would straddle it.
    for (const auto& r : Join({Scalar("Count", 376, 'u'), Vector("Fade", 384, 2)})) l.reads.push_back(r);
    table.push_back(l);
  }
  return table;
}

class ConstantBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cwd = std::make_unique<TestSupport::ScopedCwd>(m_dir.Path());
    r = MakeRenderer();
    r->CreateRenderTarget(target, Kivo::R32G32B32A32_FLOAT);
  }

  // The values the shaders wrote, pixel by pixel.
  std::vector<float> Draw(const Layout& layout, const std::string& tag) {
    TestSupport::WriteFile(m_dir.Path() / "shaders" / (tag + "VS.hlsl"), VertexShader(layout));
    TestSupport::WriteFile(m_dir.Path() / "shaders" / (tag + "PS.hlsl"), PixelShader(layout));
    ResourceHandle vs, ps, cb;
    r->CreateVertexShader(vs, "shaders/" + tag + "VS.hlsl", {}, false, "main");
    r->CreatePixelShader(ps, "shaders/" + tag + "PS.hlsl", false, "main");
    EXPECT_TRUE(r->State().m_vertexShaders[vs.index].shader) << TestSupport::ReadFile("shader-error.txt");
    EXPECT_TRUE(r->State().m_pixelShaders[ps.index].shader) << TestSupport::ReadFile("shader-error.txt");

    std::vector<uint32_t> words((layout.bytes + 3) / 4, kPoison);
    for (size_t k = 0; k < layout.reads.size(); ++k) words.at(layout.reads[k].offset / 4) = Stored(layout.reads[k], k);
    r->CreateConstantBuffer(cb, layout.bytes);
    r->UpdateResource(cb, words.data(), static_cast<uint32_t>(words.size() * 4));
    r->SetConstantBuffer(3, cb, layout.inVertexShader ? Kivo::VertexShader : Kivo::PixelShader);

    r->ClearRenderTarget(target, float4(0, 0, 0, 0));
    r->SetRenderTarget(target);
    r->SetViewport(Kivo::Viewport(0, 0, int2(kSide, kSide), 0.0f, 1.0f));
    r->SetRasterState(Kivo::CullNone);
    r->SetVertexShader(vs);
    r->SetPixelShader(ps);
    r->UnbindVertexBuffers();
    r->SetPrimitiveTopology(layout.inVertexShader ? Kivo::PointList : Kivo::TriangleList);
    r->Draw(layout.inVertexShader ? static_cast<uint32_t>(layout.reads.size()) : 3, 0);

    std::vector<float> pixels(static_cast<size_t>(kSide) * kSide * 4);
    glGetTextureImage(TextureName(*r, target), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(pixels.size() * 4),
                      pixels.data());
    std::vector<float> values(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < values.size(); ++i) values[i] = pixels[i * 4];
    r->ReleaseResource(vs);
    r->ReleaseResource(ps);
    r->ReleaseResource(cb);
    return values;
  }

  TestSupport::TempDir m_dir;
  std::unique_ptr<TestSupport::ScopedCwd> m_cwd;
  std::unique_ptr<Kivo::KivoDX11> r;
  ResourceHandle target;
};

TEST_F(ConstantBufferTest, EveryMemberReadsTheBytesDirect3DGivesIt) {
  int n = 0;
  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE(layout.name);
    ASSERT_LE(layout.reads.size(), static_cast<size_t>(kSide * kSide));
    // The table's own check: every value has a word of its own in the buffer.
    std::vector<bool> used((layout.bytes + 3) / 4, false);
    for (const Read& read : layout.reads) {
      ASSERT_LT(read.offset / 4, used.size()) << read.expression;
      ASSERT_FALSE(used[read.offset / 4]) << read.expression;
      used[read.offset / 4] = true;
    }
    std::vector<float> values = Draw(layout, "Layout" + std::to_string(n++));
    int wrong = 0;
    for (size_t k = 0; k < layout.reads.size() && wrong < 8; ++k) {
      float expected = Expected(layout.reads[k], k);
      uint32_t want = 0, got = 0;
      std::memcpy(&want, &expected, 4);
      std::memcpy(&got, &values[k], 4);
      if (want != got) {
        ++wrong;
        ADD_FAILURE() << layout.reads[k].expression << " at byte " << layout.reads[k].offset << ": read "
                      << values[k] << ", expected " << expected;
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
