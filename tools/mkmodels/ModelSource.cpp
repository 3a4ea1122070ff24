// Sections: parsing (ParseModels, with twin / array / around placement);
// building (PartMesh: winding and flat or curved uv layouts; one builder per
// part kind; BuildModel: part matrices, division by the nominal size,
// tangents, and the content-rule checks).
#include "ModelSource.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace mkmodels {

namespace {

// ---------------------------------------------------------------- parsing

bool Fail(std::string& error, int line, const std::string& text) {
  // Returns false so that a caller can set the message and leave in one statement.
  error = "line " + std::to_string(line) + ": " + text;
  return false;
}

}  // namespace

// New models are appended to whatever the vector already holds. After a failure it still contains
// those read so far, so use it only when this returns true. Text without a model line succeeds and
// adds nothing.
bool ParseModels(const std::string& text, std::vector<ModelSource>& models, std::string& error) {
  std::istringstream lines(text);
  std::string raw;
  int lineNo = 0;
  ModelSource* model = nullptr;
  while (std::getline(lines, raw)) {
    ++lineNo;
    // Everything from the first # is dropped before splitting, so a line holding only a remark
    // yields no words and is skipped. It has been counted by then, which keeps the numbers in
    // error messages right.
    const size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;

    // The readers below share this cursor. It starts behind the head word and moves only past
    // words that were read successfully.
    size_t at = 1;
    // The whole word must be a finite number: "1.5x", "nan" and a missing word all fail and leave
    // the cursor where it was.
    auto number = [&](float& out) {
      if (at >= w.size()) return false;
      char* end = nullptr;
      out = std::strtof(w[at].c_str(), &end);
      if (!end || *end != '\0' || !std::isfinite(out)) return false;
      ++at;
      return true;
    };
    // Counts go through the float reader, so "12.0" is accepted and "2.5" is not. Whole numbers up
    // to 4096 are exact in a float, so the cast loses nothing.
    auto integer = [&](int& out) {
      float f = 0;
      if (!number(f) || f != std::floor(f) || f < 0 || f > 4096) return false;
      out = static_cast<int>(f);
      return true;
    };
    auto three = [&](float3& out) { return number(out.x) && number(out.y) && number(out.z); };

    const std::string& head = w[0];
    if (head == "model") {
      if (w.size() != 2) return Fail(error, lineNo, "model takes one name");
      models.push_back(ModelSource());
      // Taken again for each model because push_back may move the elements. Only the newest model
      // is ever written to, so no older pointer is needed.
      model = &models.back();
      model->name = w[1];
      model->chunks.emplace_back();
      continue;
    }
    if (!model) return Fail(error, lineNo, "'" + head + "' before the first model line");
    if (head == "size") {
      // Comparing the cursor with the word count rejects surplus words after the third number.
      if (!three(model->size) || at != w.size() || model->size.x <= 0 || model->size.y <= 0 || model->size.z <= 0)
        return Fail(error, lineNo, "size takes three positive numbers");
      continue;
    }
    if (head == "textures") {
      if (w.size() != 4) return Fail(error, lineNo, "textures takes diffuse, normal and glow names");
      for (int i = 0; i < 3; ++i) model->textures[i] = w[static_cast<size_t>(i) + 1];
      continue;
    }
    if (head == "budget") {
      if (!integer(model->vertexBudget) || at != w.size()) return Fail(error, lineNo, "budget takes a count");
      continue;
    }
    if (head == "chunk") {
      // A chunk line opens a new chunk only if the current one has parts, so one directly after
      // the model line, or a repeated one, changes nothing. One at the end of a model leaves an
      // empty chunk, which the check after the loop reports.
      if (!model->chunks.back().empty()) model->chunks.emplace_back();
      continue;
    }
    // These names must match the dispatch in BuildModel. A kind listed here but not there would
    // pass parsing and add no geometry.
    static const char* kKinds[] = {"box", "bevelbox", "cylinder", "tube", "sphere", "torus"};
    bool known = false;
    for (const char* k : kKinds) known = known || head == k;
    if (!known) return Fail(error, lineNo, "unknown word '" + head + "'");

    Part part;
    part.kind = head;
    part.line = lineNo;
    bool twin = false;
    int around = 1, arrayX = 1, arrayZ = 1;
    float2 arrayStep;
    // Options come in any order, and a repeated one overwrites the earlier value. Options without
    // a value leave ok true.
    while (at < w.size()) {
      const std::string key = w[at++];
      bool ok = true;
      if (key == "at") ok = three(part.at);
      else if (key == "rot") ok = three(part.rot);
      else if (key == "scale") ok = three(part.scale) && part.scale.x > 0 && part.scale.y > 0 && part.scale.z > 0;
      else if (key == "size") ok = three(part.size) && part.size.x > 0 && part.size.y > 0 && part.size.z > 0;
      else if (key == "bevel") ok = number(part.bevel) && part.bevel >= 0;
      else if (key == "radius") ok = number(part.radius) && part.radius > 0;
      else if (key == "top") ok = number(part.top) && part.top >= 0;
      else if (key == "inner") ok = number(part.inner) && part.inner > 0;
      else if (key == "tube") ok = number(part.tube) && part.tube > 0;
      else if (key == "height") ok = number(part.height) && part.height > 0;
      else if (key == "sides") ok = integer(part.sides) && part.sides >= 3;
      else if (key == "rings") ok = integer(part.rings) && part.rings >= 2;
      else if (key == "flat") part.flat = true;
      else if (key == "nobottom") part.bottomFace = false;
      else if (key == "caps") {
        ok = at < w.size();
        if (ok) {
          const std::string c = w[at++];
          part.capTop = c == "both" || c == "top";
          part.capBottom = c == "both" || c == "bottom";
          ok = part.capTop || part.capBottom || c == "none";
        }
      } else if (key == "colour") ok = number(part.colour.x) && number(part.colour.y) && number(part.colour.z) &&
                                      number(part.colour.w);
      else if (key == "uv") ok = number(part.uv.x) && number(part.uv.y) && number(part.uv.z) && number(part.uv.w) &&
                                 part.uv.z > part.uv.x && part.uv.w > part.uv.y;
      else if (key == "repeat") ok = number(part.repeat.x) && number(part.repeat.y) && part.repeat.x > 0 &&
                                     part.repeat.y > 0;
      else if (key == "twin") twin = true;
      else if (key == "around") ok = integer(around) && around >= 1;
      else if (key == "array") ok = integer(arrayX) && integer(arrayZ) && number(arrayStep.x) &&
                                    number(arrayStep.y) && arrayX >= 1 && arrayZ >= 1;
      else return Fail(error, lineNo, "unknown option '" + key + "' for " + head);
      if (!ok) return Fail(error, lineNo, "bad value for '" + key + "'");
    }
    // Tested after the loop because inner may be written before radius on the line.
    if (part.kind == "tube" && part.inner >= part.radius) return Fail(error, lineNo, "inner must be below radius");
    // "twin" adds the part's mirror image across x = 0 (a mirrored place
    // and turn, not mirrored geometry); "array" repeats it on a grid in x and
    // z around its place; "around N" repeats all of that N times about the
    // y axis.
    std::vector<Part> placed{part};
    // A reflection across x = 0 keeps turns about x and reverses those about y and z. A part at x
    // = 2 with rot 10 30 0 gets a twin at x = -2 with rot 10 -30 0.
    if (twin) {
      Part mirror = part;
      mirror.at.x = -part.at.x;
      mirror.rot.y = -part.rot.y;
      mirror.rot.z = -part.rot.z;
      placed.push_back(mirror);
    }
    // The grid is centred on each part's own place: three columns with step 2 sit at -2, 0 and 2,
    // two columns at -1 and 1. The second step value, arrayStep.y, runs along z.
    if (arrayX > 1 || arrayZ > 1) {
      std::vector<Part> grid;
      for (const Part& p : placed)
        for (int i = 0; i < arrayX; ++i)
          for (int j = 0; j < arrayZ; ++j) {
            Part copy = p;
            copy.at.x += (static_cast<float>(i) - 0.5f * static_cast<float>(arrayX - 1)) * arrayStep.x;
            copy.at.z += (static_cast<float>(j) - 0.5f * static_cast<float>(arrayZ - 1)) * arrayStep.y;
            grid.push_back(copy);
          }
      placed.swap(grid);
    }
    // With around 1 the only angle is 0, which leaves the parts as they are, so unrepeated parts
    // take this path too. With around 4, a part at (2, 0, 0) also lands at (0, 0, -2), (-2, 0, 0)
    // and (0, 0, 2). Adding the angle to rot.y is enough because Rotate applies the y turn last.
    for (int k = 0; k < around; ++k) {
      const float a = 360.0f * static_cast<float>(k) / static_cast<float>(around);
      const float rad = a * kPi / 180.0f;
      const float c = std::cos(rad), s = std::sin(rad);
      for (const Part& p : placed) {
        Part copy = p;
        // The same turn about y as the part's own: x' = x c + z s, z' = -x s + z c.
        copy.at = float3(p.at.x * c + p.at.z * s, p.at.y, -p.at.x * s + p.at.z * c);
        copy.rot.y = p.rot.y + a;
        model->chunks.back().push_back(copy);
      }
    }
  }
  // Each model starts with one empty chunk, so this also catches a model without any parts. The
  // message names the model because no single line is at fault.
  for (const ModelSource& m : models)
    for (const auto& chunk : m.chunks)
      if (chunk.empty()) {
        error = "model " + m.name + ": a chunk without parts";
        return false;
      }
  return true;
}

namespace {

// ---------------------------------------------------------------- building

float Dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A vector of almost no length gives a default float3 instead of a division by zero.
float3 Norm(float3 v) {
  const float l = v.Length();
  return l > 1e-12f ? v / l : float3();
}

// Positions and normals are in the part's own space, centred on its origin, before scale, rotation
// and place are applied.
struct RawVertex {
  float3 p, n;
  float2 uv;  // 0..1 over the part's own face or surface
};

// Geometry of one part. Its indices count from the part's first vertex, and BuildModel shifts them
// when it joins the parts of a chunk.
struct PartMesh {
  std::vector<RawVertex> v;
  std::vector<uint32_t> i;

  // Appends triangle (a, b, c) wound so that (b - a) x (c - a) follows the
  // vertex normals.
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    // Builders can therefore pass corners in either order, provided their normals point outwards.
    // Summing the three normals gives one direction for the whole triangle on curved surfaces.
    const float3 face = (v[b].p - v[a].p).Cross(v[c].p - v[a].p);
    const float3 n = v[a].n + v[b].n + v[c].n;
    if (Dot(face, n) < 0) std::swap(b, c);
    i.insert(i.end(), {a, b, c});
  }

  // A flat convex polygon with normal n, points in order around it. Its uvs
  // project onto u = t and v = n x t (t = down x n, or +x on a horizontal
  // face), stretched over the polygon's extent: never mirrored.
  void Face(const std::vector<float3>& points, const float3& n) {
    // For n = (0, 0, 1) this gives t = (-1, 0, 0) and b = (0, -1, 0), so v runs down a wall. For n
    // = (0, 1, 0) the cross product vanishes and t becomes +x. In both cases t x b = n, which is
    // what keeps the mapping unmirrored.
    float3 t = float3(0, -1, 0).Cross(n);
    if (t.Length() < 1e-4f) t = float3(1, 0, 0);
    t = Norm(t);
    const float3 b = n.Cross(t);
    float u0 = 1e30f, u1 = -1e30f, v0 = 1e30f, v1 = -1e30f;
    for (const float3& p : points) {
      u0 = std::min(u0, Dot(p, t)), u1 = std::max(u1, Dot(p, t));
      v0 = std::min(v0, Dot(p, b)), v1 = std::max(v1, Dot(p, b));
    }
    // A polygon without extent in one direction is divided by 1 instead of 0.
    const float du = u1 - u0 > 1e-6f ? u1 - u0 : 1.0f, dv = v1 - v0 > 1e-6f ? v1 - v0 : 1.0f;
    const uint32_t base = static_cast<uint32_t>(v.size());
    // Each face gets vertices of its own, so neighbouring faces share no normals and the edge
    // between them stays hard.
    for (const float3& p : points) v.push_back({p, n, float2((Dot(p, t) - u0) / du, (Dot(p, b) - v0) / dv)});
    // A fan from the first point: four points give (0, 1, 2) and (0, 2, 3). This is why the
    // polygon must be convex.
    for (uint32_t k = 1; k + 1 < points.size(); ++k) Triangle(base, base + k, base + k + 1);
  }

  // A smooth surface P(u, v) over [0, 1]^2 with nu x nv cells; at(u, v, p, n).
  // The v direction is flipped when needed so that the mapping is not
  // mirrored.
  void Grid(int nu, int nv, const std::function<void(float, float, float3&, float3&)>& at) {
    // Two small steps from the middle of the surface, away from poles and seam, show whether u and
    // v turn with or against the normal. The last call restores n, which the two steps overwrote.
    // One sample decides for the whole grid, so the surface must keep one orientation throughout.
    float3 p0, p1, p2, n;
    at(0.5f, 0.5f, p0, n);
    at(0.5f + 1e-3f, 0.5f, p1, n);
    at(0.5f, 0.5f + 1e-3f, p2, n);
    at(0.5f, 0.5f, p0, n);
    const bool flipV = Dot((p1 - p0).Cross(p2 - p0), n) < 0;
    const uint32_t base = static_cast<uint32_t>(v.size());
    // There are (nu + 1) x (nv + 1) vertices. On a closed surface the last column repeats the
    // positions of the first, so that u can reach 1 there instead of running back to 0 across the
    // final cell.
    for (int j = 0; j <= nv; ++j)
      for (int k = 0; k <= nu; ++k) {
        const float u = static_cast<float>(k) / static_cast<float>(nu);
        const float s = static_cast<float>(j) / static_cast<float>(nv);
        float3 p, nn;
        at(u, s, p, nn);
        // Normals are normalised here, so a callback may return them at any length.
        v.push_back({p, Norm(nn), float2(u, flipV ? 1.0f - s : s)});
      }
    const uint32_t row = static_cast<uint32_t>(nu + 1);
    for (uint32_t j = 0; j < static_cast<uint32_t>(nv); ++j)
      for (uint32_t k = 0; k < static_cast<uint32_t>(nu); ++k) {
        // The cell's corners are a, a + 1, a + row and a + row + 1. Both triangles use the
        // diagonal from a + 1 to a + row.
        const uint32_t a = base + j * row + k;
        AddIfNotDegenerate(a, a + 1, a + row);
        AddIfNotDegenerate(a + row, a + 1, a + row + 1);
      }
  }

  // A sliver next to a pole or an apex has no direction of its own.
  void AddIfNotDegenerate(uint32_t a, uint32_t b, uint32_t c) {
    // The cross product grows with the square of the edge length, so comparing it with the longest
    // squared edge makes the test independent of the part's size. Only the triangle is dropped;
    // its vertices remain and count towards the budget.
    const float3 e1 = v[b].p - v[a].p, e2 = v[c].p - v[a].p;
    const float scale = std::max(Dot(e1, e1), Dot(e2, e2));
    if (e1.Cross(e2).Length() <= 1e-5f * scale) return;
    Triangle(a, b, c);
  }
};

void BuildBox(const Part& part, PartMesh& m) {
  // Corners 0 to 3 lie at -z and 4 to 7 at +z, each in order around the square. The box takes 24
  // vertices, or 20 without a bottom.
  const float3 h = part.size * 0.5f;
  const float3 c[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                       {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
  m.Face({c[0], c[1], c[2], c[3]}, float3(0, 0, -1));
  m.Face({c[4], c[5], c[6], c[7]}, float3(0, 0, 1));
  m.Face({c[0], c[3], c[7], c[4]}, float3(-1, 0, 0));
  m.Face({c[1], c[2], c[6], c[5]}, float3(1, 0, 0));
  m.Face({c[3], c[2], c[6], c[7]}, float3(0, 1, 0));
  if (part.bottomFace) m.Face({c[0], c[1], c[5], c[4]}, float3(0, -1, 0));
}

void BuildBevelBox(const Part& part, PartMesh& m) {
  const float3 h = part.size * 0.5f;
  // The bevel is held to 0.98 of the smallest half extent, so the main faces never shrink to
  // nothing. A 2 x 1 x 4 box has a smallest half extent of 0.5, so a bevel of 1 becomes 0.49.
  const float b = std::min(part.bevel, 0.49f * std::min(h.x, std::min(h.y, h.z)) * 2.0f);
  const float3 in(h.x - b, h.y - b, h.z - b);
  // Without a bottom the sides run straight down to the base.
  const float yLow = part.bottomFace ? -in.y : -h.y;
  // Where a main face or chamfer ends along an axis: one bevel short of the box, except at the low
  // y end of a box without a bottom.
  auto inner = [&](int axis, float sign) { return axis == 1 && sign < 0 ? yLow : sign * (&in.x)[axis]; };
  // Main faces.
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      if (axis == 1 && sign < 0 && !part.bottomFace) continue;
      float3 n;
      (&n.x)[axis] = static_cast<float>(sign);
      const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
      std::vector<float3> pts;
      // The sign pairs walk around the square, as Face needs its points in order.
      const float s1[4] = {-1, 1, 1, -1}, s2[4] = {-1, -1, 1, 1};
      for (int k = 0; k < 4; ++k) {
        float3 p;
        (&p.x)[axis] = static_cast<float>(sign) * (&h.x)[axis];
        (&p.x)[a1] = inner(a1, s1[k]);
        (&p.x)[a2] = inner(a2, s2[k]);
        pts.push_back(p);
      }
      m.Face(pts, n);
    }
  // Without a bevel the main faces already meet, and chamfers and corners would have no area.
  if (b <= 0) return;
  // Edge chamfers: along axis e, at the corner of the other two axes.
  for (int e = 0; e < 3; ++e) {
    // Three directions with four sign pairs each make 12 chamfers, or 8 when those along the
    // bottom are left out.
    const int a1 = (e + 1) % 3, a2 = (e + 2) % 3;
    for (int s1 = -1; s1 <= 1; s1 += 2)
      for (int s2 = -1; s2 <= 1; s2 += 2) {
        if (!part.bottomFace && ((a1 == 1 && s1 < 0) || (a2 == 1 && s2 < 0))) continue;
        float3 n;
        (&n.x)[a1] = static_cast<float>(s1);
        (&n.x)[a2] = static_cast<float>(s2);
        // The bevel is equally wide on both axes, so the chamfer lies at 45 degrees and the
        // diagonal is its exact normal.
        n = Norm(n);
        // In order around the quad: (start, face a1), (end, face a1),
        // (end, face a2), (start, face a2).
        std::vector<float3> pts;
        for (int k = 0; k < 4; ++k) {
          float3 p;
          const float along = (k == 0 || k == 3) ? -1.0f : 1.0f;
          const bool first = k < 2;
          (&p.x)[e] = inner(e, along);
          (&p.x)[a1] = static_cast<float>(s1) * (first ? (&h.x)[a1] : (&in.x)[a1]);
          (&p.x)[a2] = static_cast<float>(s2) * (first ? (&in.x)[a2] : (&h.x)[a2]);
          pts.push_back(p);
        }
        m.Face(pts, n);
      }
  }
  // Corner triangles.
  for (int sx = -1; sx <= 1; sx += 2)
    for (int sy = -1; sy <= 1; sy += 2)
      for (int sz = -1; sz <= 1; sz += 2) {
        // With these triangles a full bevelled box has 24 + 48 + 24 = 96 vertices, and one without
        // a bottom 20 + 32 + 12 = 64.
        if (!part.bottomFace && sy < 0) continue;
        const float3 n = Norm(float3(static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz)));
        const float X = static_cast<float>(sx), Y = static_cast<float>(sy), Z = static_cast<float>(sz);
        m.Face({float3(X * h.x, Y * in.y, Z * in.z), float3(X * in.x, Y * h.y, Z * in.z),
                float3(X * in.x, Y * in.y, Z * h.z)},
               n);
      }
}

// Side of a cylinder or cone along y, centred, from bottom radius r0 to r1.
void BuildCylinder(const Part& part, PartMesh& m) {
  // A negative top means that the upper radius equals the lower one; a top of 0 makes a pointed
  // cone.
  const float r0 = part.radius, r1 = part.top >= 0 ? part.top : part.radius, hh = part.height * 0.5f;
  const int n = part.sides;
  auto ringPoint = [&](float r, float y, int k) {
    const float a = kTwoPi * static_cast<float>(k) / static_cast<float>(n);
    return float3(r * std::cos(a), y, r * std::sin(a));
  };
  if (part.flat) {
    for (int k = 0; k < n; ++k) {
      // The normal comes from the bottom edge and one side edge because the top edge has no length
      // on a pointed cone. Its sign is then chosen to point away from the axis.
      const float3 a = ringPoint(r0, -hh, k), b = ringPoint(r0, -hh, k + 1), c = ringPoint(r1, hh, k + 1),
                   d = ringPoint(r1, hh, k);
      const float3 normal = Norm((b - a).Cross(d - a)) * 1.0f;
      const float3 mid = (a + b + c + d) * 0.25f;
      const float3 out = Dot(normal, float3(mid.x, 0, mid.z)) >= 0 ? normal : -normal;
      m.Face({a, b, c, d}, out);
    }
  } else {
    // The rise of the normal per unit outwards. From radius 2 to 1 over height 4 it is 0.25, so
    // the normal (1, 0.25) is perpendicular to the side, which runs (1, -4) downwards.
    const float slope = (r0 - r1) / part.height;
    m.Grid(n, 1, [&](float u, float v, float3& p, float3& nn) {
      const float a = kTwoPi * u;
      // v = 0 is the top edge and v = 1 the bottom, so the radius goes from r1 to r0.
      const float y = hh - v * part.height;
      const float r = r1 + (r0 - r1) * v;
      p = float3(r * std::cos(a), y, r * std::sin(a));
      nn = float3(std::cos(a), slope, std::sin(a));
    });
  }
  // A radius of 0 leaves nothing to close, so a pointed cone gets no top cap even when one is
  // asked for.
  auto cap = [&](float r, float y, float ny) {
    if (r <= 0) return;
    std::vector<float3> pts;
    for (int k = 0; k < n; ++k) pts.push_back(ringPoint(r, y, k));
    m.Face(pts, float3(0, ny, 0));
  };
  if (part.capTop) cap(r1, hh, 1);
  if (part.capBottom) cap(r0, -hh, -1);
}

// A hollow cylinder: outer and inner walls and two flat rings.
void BuildTube(const Part& part, PartMesh& m) {
  const float ro = part.radius, ri = part.inner, hh = part.height * 0.5f;
  const int n = part.sides;
  m.Grid(n, 1, [&](float u, float v, float3& p, float3& nn) {
    const float a = kTwoPi * u;
    p = float3(ro * std::cos(a), hh - v * part.height, ro * std::sin(a));
    nn = float3(std::cos(a), 0, std::sin(a));
  });
  // The normals point at the axis here, and Grid turns the winding and the v direction to suit.
  m.Grid(n, 1, [&](float u, float v, float3& p, float3& nn) {
    const float a = kTwoPi * u;
    p = float3(ri * std::cos(a), hh - v * part.height, ri * std::sin(a));
    nn = float3(-std::cos(a), 0, -std::sin(a));
  });
  // The caps option chooses the flat rings; v runs from the inner edge to the outer one.
  for (int side = -1; side <= 1; side += 2) {
    if (side < 0 && !part.capBottom) continue;
    if (side > 0 && !part.capTop) continue;
    m.Grid(n, 1, [&](float u, float v, float3& p, float3& nn) {
      const float a = kTwoPi * u;
      const float r = ri + (ro - ri) * v;
      p = float3(r * std::cos(a), static_cast<float>(side) * hh, r * std::sin(a));
      nn = float3(0, static_cast<float>(side), 0);
    });
  }
}

void BuildSphere(const Part& part, PartMesh& m) {
  const float r = part.radius;
  // sides counts the cells around the axis and rings those from the top pole down. With 8 sides
  // and 4 rings there are 9 x 5 = 45 vertices and 64 - 16 = 48 triangles, since each cell at a
  // pole loses one.
  m.Grid(part.sides, part.rings, [&](float u, float v, float3& p, float3& n) {
    const float theta = kTwoPi * u, phi = kPi * v;
    // The poles exactly on the axis: sin(pi) is not quite 0 in floats.
    const float ring = (v <= 0.0f || v >= 1.0f) ? 0.0f : std::sin(phi);
    n = float3(ring * std::cos(theta), v <= 0.0f ? 1.0f : v >= 1.0f ? -1.0f : std::cos(phi), ring * std::sin(theta));
    p = n * r;
  });
}

void BuildTorus(const Part& part, PartMesh& m) {
  // R reaches from the axis to the middle of the tube. With radius 2 and tube 0.5 the ring is 5
  // across and 1 high.
  const float R = part.radius, r = part.tube;
  m.Grid(part.sides, part.rings, [&](float u, float v, float3& p, float3& n) {
    const float theta = kTwoPi * u, phi = kTwoPi * v;
    n = float3(std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta));
    p = float3((R + r * std::cos(phi)) * std::cos(theta), r * std::sin(phi), (R + r * std::cos(phi)) * std::sin(theta));
  });
}

// Turns about z, then x, then y (degrees): a part is tilted in its own
// plane first and turned about the vertical last.
float3 Rotate(const float3& v, const float3& deg) {
  // A positive y turn takes +x towards -z, the same sense in which ParseModels places repeated
  // parts. Both must agree, or those parts would face the wrong way.
  const float rx = deg.x * kPi / 180.0f, ry = deg.y * kPi / 180.0f, rz = deg.z * kPi / 180.0f;
  float3 p = v;
  p = float3(p.x * std::cos(rz) - p.y * std::sin(rz), p.x * std::sin(rz) + p.y * std::cos(rz), p.z);
  p = float3(p.x, p.y * std::cos(rx) - p.z * std::sin(rx), p.y * std::sin(rx) + p.z * std::cos(rx));
  p = float3(p.x * std::cos(ry) + p.z * std::sin(ry), p.y, -p.x * std::sin(ry) + p.z * std::cos(ry));
  return p;
}

float3 Mul(const float3& a, const float3& b) { return float3(a.x * b.x, a.y * b.y, a.z * b.z); }
float3 Div(const float3& a, const float3& b) { return float3(a.x / b.x, a.y / b.y, a.z / b.z); }

}  // namespace

// Makes one SubMesh per chunk, in order. When it returns false, meshes may still hold the chunks
// finished before the error.
bool BuildModel(const ModelSource& model, std::vector<SubMesh>& meshes, std::string& error) {
  meshes.clear();
  size_t total = 0;
  for (const auto& chunk : model.chunks) {
    SubMesh out;
    for (const Part& part : chunk) {
      PartMesh pm;
      if (part.kind == "box") BuildBox(part, pm);
      else if (part.kind == "bevelbox") BuildBevelBox(part, pm);
      else if (part.kind == "cylinder") BuildCylinder(part, pm);
      else if (part.kind == "tube") BuildTube(part, pm);
      else if (part.kind == "sphere") BuildSphere(part, pm);
      else if (part.kind == "torus") BuildTorus(part, pm);
      const uint32_t base = static_cast<uint32_t>(out.vertices.size());
      for (const RawVertex& rv : pm.v) {
        // Part matrix: scale, rotate, move; then the division by the nominal
        // size. Normals take the inverse transpose of both.
        const float3 p = Div(Rotate(Mul(rv.p, part.scale), part.rot) + part.at, model.size);
        // Positions are multiplied by the scale and divided by the size, so normals do the
        // opposite. With size (2, 1, 1) the normal (1, 1, 0) leans to (2, 1, 0) before
        // normalising. Scale and size must be positive, as the parser demands: a negative factor
        // would turn over the winding already set by Triangle.
        const float3 n = Norm(Mul(Rotate(Div(rv.n, part.scale), part.rot), model.size));
        Vertex v;
        v.position = p;
        v.normal = n;
        // uv holds the rectangle's low corner in x, y and its high corner in z, w. Repeats run on
        // past the high corner: from 0 to 0.5 with repeat 2, u ends at 1.
        v.uv = float2(part.uv.x + (part.uv.z - part.uv.x) * rv.uv.x * part.repeat.x,
                      part.uv.y + (part.uv.w - part.uv.y) * rv.uv.y * part.repeat.y);
        v.colour = part.colour;
        out.vertices.push_back(v);
      }
      for (uint32_t i : pm.i) out.indices.push_back(base + i);
    }

    // Tangents along increasing u, from the uv gradients of the triangles
    // around each vertex, made perpendicular to the normal.
    std::vector<float3> tangents(out.vertices.size());
    // Each triangle adds a unit vector, so large and small triangles count equally at a shared
    // vertex.
    for (size_t t = 0; t + 2 < out.indices.size(); t += 3) {
      const Vertex& a = out.vertices[out.indices[t]];
      const Vertex& b = out.vertices[out.indices[t + 1]];
      const Vertex& c = out.vertices[out.indices[t + 2]];
      const float3 e1 = b.position - a.position, e2 = c.position - a.position;
      const float du1 = b.uv.x - a.uv.x, dv1 = b.uv.y - a.uv.y, du2 = c.uv.x - a.uv.x, dv2 = c.uv.y - a.uv.y;
      // Twice the signed uv area. Near zero, the uvs give no direction and the division below
      // would blow up.
      const float det = du1 * dv2 - du2 * dv1;
      if (std::fabs(det) < 1e-12f || e1.Cross(e2).Length() < 1e-12f) continue;
      // Solves e1 = du1 * dpdu + dv1 * dpdv, and the same for e2, for the two surface directions.
      const float3 dpdu = (e1 * dv2 - e2 * dv1) / det;
      const float3 dpdv = (e2 * du1 - e1 * du2) / det;
      // Face and Grid lay out uvs so that this does not happen, and the parser insists on rising
      // uv rectangles and positive repeats. A new builder that sets its own uvs must keep to the
      // same orientation.
      if (Dot(dpdu.Cross(dpdv), e1.Cross(e2)) < 0) {
        error = model.name + ": a mirrored uv mapping (triangle " + std::to_string(t / 3) + ")";
        return false;
      }
      for (size_t k = 0; k < 3; ++k) tangents[out.indices[t + k]] += Norm(dpdu);
    }
    for (size_t k = 0; k < out.vertices.size(); ++k) {
      Vertex& v = out.vertices[k];
      float3 t = tangents[k] - v.normal * Dot(tangents[k], v.normal);
      if (t.Length() < 1e-6f) {
        // Only on a point where no triangle had a usable uv gradient.
        const float3 axis = std::fabs(v.normal.y) < 0.9f ? float3(0, 1, 0) : float3(1, 0, 0);
        // The axis chosen is never close to parallel with the normal, so the cross product cannot
        // vanish.
        t = axis.Cross(v.normal);
      }
      v.tangent = Norm(t);
      // As mirrored mappings were refused above, this points towards increasing v.
      v.bitangent = v.normal.Cross(v.tangent);
      const float3& p = v.position;
      // After the division by the size the box reaches from -0.5 to 0.5 on each axis, and the
      // margin absorbs rounding. With a size of 4, x = 2 gives 0.5 and passes, while x = 2.1 gives
      // 0.525 and fails. The message multiplies back to the units of the source text.
      if (std::fabs(p.x) > 0.5001f || std::fabs(p.y) > 0.5001f || std::fabs(p.z) > 0.5001f) {
        std::ostringstream s;
        s << model.name << ": a vertex at (" << p.x * model.size.x << ", " << p.y * model.size.y << ", "
          << p.z * model.size.z << ") lies outside its " << model.size.x << " x " << model.size.y << " x "
          << model.size.z << " box";
        error = s.str();
        return false;
      }
    }
    total += out.vertices.size();
    meshes.push_back(std::move(out));
  }
  // The budget covers all chunks together, including vertices doubled at seams and hard edges.
  // Exactly reaching it is allowed.
  if (total > static_cast<size_t>(model.vertexBudget)) {
    error = model.name + ": " + std::to_string(total) + " vertices, over its budget of " +
            std::to_string(model.vertexBudget);
    return false;
  }
  return true;
}

}  // namespace mkmodels
