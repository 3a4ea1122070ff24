/*
 * Predicts which object's box a pixel shows, using plain geometry and no state kept between calls.
 * ReadBoxes turns level text into boxes, AtRest or Focused supplies a camera, and FindPixel
 * samples the view through SeenAt, which sends a line of sight through a pixel and keeps the
 * nearest box it meets. LineOfSight and Project are inverses built on the same two scales, so a
 * change to one must be made to the other.
 */
#include "ArenaView.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

namespace arenaview {

namespace {

// The game's field of view, across the full view.
constexpr float kFieldOfView = 1.0471976f;
// Pixels between the samples of a search, and the margin kept around a
// chosen pixel.
constexpr int kStep = 4;
// Equal to kStep, so the neighbours FindPixel checks around a sample mostly fall on other samples
// and their answers are reused.
constexpr int kMargin = 4;

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalized(const Vec3& v) {
  const float length = std::sqrt(Dot(v, v));
  // A zero vector comes back unchanged instead of being divided by zero.
  return length > 0.0f ? v * (1.0f / length) : v;
}
float At(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// How far the projection scales a slope along the view's right and up.
float ScaleAcross() { return 1.0f / std::tan(kFieldOfView * 0.5f); }
// The aspect ratio keeps pixels square: at 1280 by 800 the scale across is about 1.732 and the
// scale up is 1.732 * 1.6, about 2.771.
float ScaleUp(const View& view) {
  return ScaleAcross() * static_cast<float>(view.width) / static_cast<float>(view.height);
}

Vec3 LineOfSight(const View& view, float x, float y) {
  // Pixels map to -1..1, with y flipped because rows count downwards. In a view 1280 wide, x = 960
  // gives 0.5, a slope of 0.5 / 1.732 = 0.289 along right.
  const float ndcX = 2.0f * x / static_cast<float>(view.width) - 1.0f;
  const float ndcY = 1.0f - 2.0f * y / static_cast<float>(view.height);
  return Normalized(view.forward + view.right * (ndcX / ScaleAcross()) + view.up * (ndcY / ScaleUp(view)));
}

bool Holds(const Box& box, const Vec3& p) {
  for (int a = 0; a < 3; ++a)
    if (std::fabs(At(p, a) - At(box.centre, a)) > At(box.half, a)) return false;
  return true;
}

// The distance along the line to where it enters the box (slab test).
bool Meets(const Box& box, const Vec3& from, const Vec3& along, float* distance) {
  // Starting at 0 rejects boxes behind the eye: their farthest distance is negative and falls
  // below nearest.
  float nearest = 0.0f, farthest = std::numeric_limits<float>::max();
  for (int a = 0; a < 3; ++a) {
    const float o = At(from, a) - At(box.centre, a), d = At(along, a), h = At(box.half, a);
    // A line parallel to this pair of faces either stays between them all along or never gets
    // there, and dividing by d would blow up.
    if (std::fabs(d) < 1e-6f) {
      if (o < -h || o > h) return false;
      continue;
    }
    // Distances to the two faces. With the eye at 0 looking along +z and a box centred at z = 10
    // with half 1, o is -10, giving 9 and 11, so the line enters at 9. The swap covers lines
    // running towards the negative side.
    float t1 = (-h - o) / d, t2 = (h - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    nearest = std::max(nearest, t1);
    farthest = std::min(farthest, t2);
    if (nearest > farthest) return false;
  }
  *distance = nearest;
  return true;
}

// Where the point is drawn, in pixels.
bool Project(const View& view, const Vec3& p, float* x, float* y) {
  const Vec3 d = p - view.eye;
  const float depth = Dot(d, view.forward);
  // A point level with or behind the eye has no place on screen; x and y stay as the caller set
  // them.
  if (depth <= 0.0f) return false;
  const float ndcX = Dot(d, view.right) / depth * ScaleAcross();
  const float ndcY = Dot(d, view.up) / depth * ScaleUp(view);
  *x = (ndcX + 1.0f) * 0.5f * static_cast<float>(view.width);
  *y = (1.0f - ndcY) * 0.5f * static_cast<float>(view.height);
  return true;
}

// The numbers of a "NAME float4 {" / "NAME quaternion {" block, in order.
bool ReadFour(std::istringstream& lines, float out[4]) {
  std::string line;
  int read = 0;
  while (read < 4 && std::getline(lines, line)) {
    std::istringstream words(line);
    std::string axis, type;
    float value = 0.0f;
    // Lines not of the form "axis float number" are skipped, and reading stops right after the
    // fourth value, leaving the shared stream there for ReadBoxes.
    if (words >> axis >> type >> value && type == "float") out[read++] = value;
  }
  return read == 4;
}

}  // namespace

bool ReadBoxes(const std::string& spaceText, std::vector<Box>* boxes, std::string* why) {
  boxes->clear();
  std::istringstream lines(spaceText);
  std::string line, name;
  bool inTransform = false;
  Box box;
  int parts = 0;
  // Walks the text line by line, remembering the current object's name. The name has to come
  // before the Transform, since the box copies it when the Transform begins. On failure, boxes
  // read so far stay in the list.
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "GameObject") {
      name.clear();
      inTransform = false;
    } else if (first == "name" && second == "std::string") {
      const size_t open = line.find('"'), close = line.rfind('"');
      // Without quotes both positions are npos, and with a single quote they are equal, so either
      // case gives an empty name.
      name = open < close ? line.substr(open + 1, close - open - 1) : "";
    } else if (first == "Transform") {
      inTransform = true;
      box = Box{name, {}, {}};
      parts = 0;
    } else if (inTransform && (first == "translation" || first == "scale" || first == "rotation")) {
      float v[4];
      if (!ReadFour(lines, v)) {
        *why = "the Transform of \"" + name + "\" cannot be read";
        return false;
      }
      if (first == "translation") box.centre = {v[0], v[1], v[2]};
      if (first == "scale") box.half = Vec3{v[0], v[1], v[2]} * 0.5f;
      if (first == "rotation" && !(v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 1.0f)) {
        *why = "\"" + name + "\" is turned";
        return false;
      }
      // The three blocks may come in any order. Leaving the Transform after the third keeps
      // equally named members of later components from being read as part of it.
      if (++parts == 3) {
        boxes->push_back(box);
        inTransform = false;
      }
    }
  }
  return true;
}

View AtRest(const Vec3& eye, int width, int height) {
  View view;
  view.eye = eye;
  view.right = {1, 0, 0};
  view.up = {0, 1, 0};
  view.forward = {0, 0, 1};
  view.width = width;
  view.height = height;
  return view;
}

View Focused(const Box& box, float distance, int width, int height) {
  View view;
  // The offset applies to both axes, so a distance of 10 puts the eye about 14.14 from the centre.
  // The eye stays level with the centre, which keeps forward horizontal and its cross product with
  // +y from vanishing; distance must not be 0.
  view.eye = box.centre + Vec3{distance, 0.0f, distance};
  view.forward = Normalized(box.centre - view.eye);
  view.right = Normalized(Cross(Vec3{0, 1, 0}, view.forward));
  view.up = Normalized(Cross(view.forward, view.right));
  view.width = width;
  view.height = height;
  return view;
}

const Box* SeenAt(const std::vector<Box>& boxes, const View& view, int x, int y) {
  const Vec3 along = LineOfSight(view, static_cast<float>(x), static_cast<float>(y));
  const Box* seen = nullptr;
  float nearest = 0.0f;
  for (const Box& box : boxes) {
    // Such a box would be met at distance 0 and hide everything else.
    if (Holds(box, view.eye)) continue;
    float distance = 0.0f;
    if (Meets(box, view.eye, along, &distance) && (!seen || distance < nearest)) {
      seen = &box;
      nearest = distance;
    }
  }
  // Points into the caller's vector, so it holds only while that vector is left unchanged.
  return seen;
}

bool FindPixel(const std::vector<Box>& boxes, const View& view, const std::string& name,
               const std::function<bool(int x, int y)>& clickable, int* x, int* y) {
  // The sky is no box (unnamed objects are boxes all the same).
  const Box* target = nullptr;
  // When several boxes share the name, the last one is the target; matches are then made by
  // address, so its namesakes do not count.
  if (!name.empty())
    for (const Box& box : boxes)
      if (box.name == name) target = &box;
  if (!name.empty() && !target) return false;
  float aimX = static_cast<float>(view.width) * 0.5f, aimY = static_cast<float>(view.height) * 0.5f;
  // If the centre lies behind the eye, the aim stays at the middle of the view.
  if (target) Project(view, target->centre, &aimX, &aimY);
  std::map<std::pair<int, int>, bool> seen;
  auto isTarget = [&](int px, int py) {
    auto it = seen.find({px, py});
    if (it != seen.end()) return it->second;
    const Box* box = SeenAt(boxes, view, px, py);
    const bool match = target ? box == target : box == nullptr;
    seen[{px, py}] = match;
    return match;
  };
  bool found = false;
  float best = 0.0f;
  // The bounds keep each probe, up to kMargin away, inside the view.
  for (int py = kMargin; py < view.height - kMargin; py += kStep) {
    for (int px = kMargin; px < view.width - kMargin; px += kStep) {
      if (!clickable(px, py) || !isTarget(px, py)) continue;
      bool whole = true;
      // Nine probes at offsets -4, 0 and 4 must all show the target, so a click slightly off still
      // lands on it. The clickable test applies to the middle pixel only.
      for (int dy = -kMargin; whole && dy <= kMargin; dy += kMargin)
        for (int dx = -kMargin; whole && dx <= kMargin; dx += kMargin) whole = isTarget(px + dx, py + dy);
      if (!whole) continue;
      // Squared distance is enough for comparing; on a tie the earlier sample, higher and then
      // further left, is kept.
      const float distance = (px - aimX) * (px - aimX) + (py - aimY) * (py - aimY);
      if (!found || distance < best) {
        found = true;
        best = distance;
        *x = px;
        *y = py;
      }
    }
  }
  return found;
}

}  // namespace arenaview
