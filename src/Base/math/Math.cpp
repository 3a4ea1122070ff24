/*
 * Does the arithmetic for the vector, matrix and quaternion types as functions on plain values,
 * with no shared state. A rotation can be built from an axis and an angle either as a matrix or as
 * a quaternion, and ToMatrix and ToQuaternion convert between the two forms with matching signs.
 * Both forms act on column vectors, so in a product the right-hand factor applies first. The
 * rotation formulas hold for unit axes and unit quaternions, so normalise the inputs beforehand.
 */
#include "Base/math/Math.h"

#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------- float2

float2& float2::operator-=(const float2& b) {
  x -= b.x;
  y -= b.y;
  return *this;
}

void float2::Normalize() {
  float length = std::sqrt(x * x + y * y);
  // Dividing by a zero length would turn both components into NaN.
  if (length == 0.0f) return;
  x /= length;
  y /= length;
}

// ---------------------------------------------------------------- float3

bool float3::operator==(const float3& b) const {
  // The bounds are strict, and a NaN difference fails them, so NaN equals nothing. Equality is not
  // transitive: 0, 0.00008 and 0.00016 match as neighbours, but the first and last differ.
  auto near = [](float d) { return -kEpsilon < d && d < kEpsilon; };
  return near(x - b.x) && near(y - b.y) && near(z - b.z);
}

float3& float3::operator+=(const float3& b) {
  x += b.x;
  y += b.y;
  z += b.z;
  return *this;
}

float3& float3::operator/=(float s) {
  x /= s;
  y /= s;
  z /= s;
  return *this;
}

float3 float3::Cross(const float3& b) const {
  return float3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
}

float float3::Length() const { return std::sqrt(x * x + y * y + z * z); }

void float3::Normalize() {
  float length = Length();
  if (length == 0.0f) return;
  x /= length;
  y /= length;
  z /= length;
}

// ---------------------------------------------------------------- float4

float& float4::operator[](int i) {
  switch (i) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    default: return w;
  }
}

float float4::operator[](int i) const {
  switch (i) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    default: return w;
  }
}

float4& float4::operator*=(float s) {
  x *= s;
  y *= s;
  z *= s;
  w *= s;
  return *this;
}

float4& float4::operator+=(const float4& b) {
  x += b.x;
  y += b.y;
  z += b.z;
  w += b.w;
  return *this;
}

float4& float4::operator-=(const float4& b) {
  x -= b.x;
  y -= b.y;
  z -= b.z;
  w -= b.w;
  return *this;
}

float4 float4::Cross(const float4& b) const {
  return float4(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x, 0.0f);
}

float float4::Dot(const float4& b) const { return x * b.x + y * b.y + z * b.z; }

float float4::Length() const { return std::sqrt(LengthSquared()); }

// Includes w, unlike Dot, so v.Dot(v) is not a substitute when w is set: (1, 2, 2, 1) gives 10
// here and 9 from Dot.
float float4::LengthSquared() const { return x * x + y * y + z * z + w * w; }

float4 float4::GetNormalized(float* length) const {
  float4 copy(*this);
  copy.Normalize(length);
  return copy;
}

void float4::Normalize(float* length) {
  float l = Length();
  // Stored before the zero test, so the caller gets 0 for a zero vector and can tell that nothing
  // was normalised.
  if (length) *length = l;
  if (l == 0.0f) return;
  x /= l;
  y /= l;
  z /= l;
  w /= l;
}

// There is no division by b's squared length, hence the need for a unit b: (3, 4, 0, 0) onto (1,
// 0, 0, 0) gives (3, 0, 0, 0).
float4 float4::ProjectOnto(const float4& b) const { return b * Dot(b); }

// ---------------------------------------------------------------- matrix4

matrix4::matrix4() {
  for (auto& row : m)
    for (float& e : row) e = 0.0f;
}

matrix4::matrix4(const float4& c0, const float4& c1, const float4& c2, const float4& c3) {
  const float4* columns[4] = {&c0, &c1, &c2, &c3};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = (*columns[j])[i];
}

matrix4::matrix4(float m00, float m01, float m02, float m03,
                 float m10, float m11, float m12, float m13,
                 float m20, float m21, float m22, float m23,
                 float m30, float m31, float m32, float m33)
    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

matrix4 matrix4::operator*(const matrix4& b) const {
  // Collecting into a separate result keeps both operands intact while they are still being read,
  // so m * m works.
  matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

matrix4 matrix4::operator*(float s) const {
  matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m[i][j] * s;
  return r;
}

float4 matrix4::operator*(const float4& v) const {
  float4 r;
  for (int i = 0; i < 4; ++i)
    r[i] = m[i][0] * v.x + m[i][1] * v.y + m[i][2] * v.z + m[i][3] * v.w;
  return r;
}

// The fourth component is dropped without dividing by it, so this suits affine matrices, not
// perspective ones.
float3 matrix4::MultiplyToFloat3(const float4& v) const {
  float4 r = *this * v;
  return float3(r.x, r.y, r.z);
}

matrix4 matrix4::operator+(const matrix4& b) const {
  matrix4 r(*this);
  r += b;
  return r;
}

matrix4& matrix4::operator+=(const matrix4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] += b.m[i][j];
  return *this;
}

void matrix4::SetIdentity() {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

matrix4 matrix4::Scale(const float3& s) {
  matrix4 r;
  // The default constructor leaves all zeros, so the identity must come first to supply the 1 at
  // [3][3] and the untouched diagonal.
  r.SetIdentity();
  r.m[0][0] = s.x;
  r.m[1][1] = s.y;
  r.m[2][2] = s.z;
  return r;
}

// The offsets sit in the last column and are multiplied by v.w: a point with w = 1 moves, a
// direction with w = 0 does not.
matrix4 matrix4::Translation(const float3& t) {
  matrix4 r;
  r.SetIdentity();
  r.m[0][3] = t.x;
  r.m[1][3] = t.y;
  r.m[2][3] = t.z;
  return r;
}

matrix4 matrix4::AxisAngle(const float3& a, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);

  matrix4 identity;
  identity.SetIdentity();

  // Product of the axis with itself, which keeps the part of a vector along the axis. The corner 1
  // matters: the final sum there is c + (1 - c) = 1.
  matrix4 outer(a.x * a.x, a.x * a.y, a.x * a.z, 0.0f,
                a.y * a.x, a.y * a.y, a.y * a.z, 0.0f,
                a.z * a.x, a.z * a.y, a.z * a.z, 0.0f,
                0.0f, 0.0f, 0.0f, 1.0f);

  // Multiplying this matrix by v gives the cross product a x v, the direction in which v starts to
  // turn.
  matrix4 cross(0.0f, -a.z, a.y, 0.0f,
                a.z, 0.0f, -a.x, 0.0f,
                -a.y, a.x, 0.0f, 0.0f,
                0.0f, 0.0f, 0.0f, 0.0f);

  return identity * c + outer * (1.0f - c) + cross * s;
}

float4 matrix4::GetColumn(const matrix4& m, int i) {
  return float4(m.m[0][i], m.m[1][i], m.m[2][i], m.m[3][i]);
}

void matrix4::SetOrthographic(float width, float height, float nearZ, float farZ) {
  SetIdentity();
  m[0][0] = 2.0f / width;
  m[1][1] = 2.0f / height;
  // Maps view depth to 0..1 looking down negative z. With nearZ 1 and farZ 101 both terms are
  // -0.01, so z = -1 gives 0 and z = -101 gives 1. Equal planes would divide by zero.
  m[2][2] = 1.0f / (nearZ - farZ);
  m[2][3] = nearZ / (nearZ - farZ);
}

quaternion matrix4::ToQuaternion() const {
  const float* e = &m[0][0];
  // Rounding can push a square that should be 0 slightly negative, and its root would be NaN.
  auto root = [](float square) { return std::sqrt(square < 0.0f ? 0.0f : square); };
  auto sign = [](float d) { return d >= 0.0f ? 1.0f : -1.0f; };

  // Each diagonal combination equals the square of one component, so the roots give magnitudes
  // only. For the identity, W is 1 and the others are 0.
  float W = root((e[0] + e[5] + e[10] + 1.0f) / 4.0f);
  float X = root((e[0] - e[5] - e[10] + 1.0f) / 4.0f);
  float Y = root((e[5] - e[0] - e[10] + 1.0f) / 4.0f);
  float Z = root((e[10] - e[0] - e[5] + 1.0f) / 4.0f);

  // The largest component is taken as positive, which is allowed because q and -q are the same
  // rotation. The other signs come from off-diagonal sums or differences that equal four times a
  // product with it, for example e[9] - e[6] = 4xw. Choosing the largest keeps those products well
  // away from zero.
  if (W >= X && W >= Y && W >= Z) {
    X *= sign(e[9] - e[6]);
    Y *= sign(e[2] - e[8]);
    Z *= sign(e[4] - e[1]);
  } else if (X >= W && X >= Y && X >= Z) {
    W *= sign(e[9] - e[6]);
    Y *= sign(e[4] + e[1]);
    Z *= sign(e[8] + e[2]);
  } else if (Y >= W && Y >= X && Y >= Z) {
    W *= sign(e[2] - e[8]);
    X *= sign(e[4] + e[1]);
    Z *= sign(e[9] + e[6]);
  } else if (Z >= W && Z >= X && Z >= Y) {
    W *= sign(e[4] - e[1]);
    X *= sign(e[8] + e[2]);
    Y *= sign(e[9] + e[6]);
  } else {
    // Four ordinary numbers always have a largest, so this branch is reached only when NaN makes
    // the comparisons fail.
    std::printf("Error\n");
  }

  float length = std::sqrt(W * W + X * X + Y * Y + Z * Z);
  return quaternion(W / length, X / length, Y / length, Z / length);
}

matrix4 matrix4::GetTransposed() const {
  matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
  return r;
}

matrix4 Transpose(const matrix4& m) { return m.GetTransposed(); }

// ---------------------------------------------------------------- quaternion

quaternion::quaternion(const float3& axis, float angle) {
  // Half the angle, because Rotate multiplies by the quaternion on one side and by its inverse on
  // the other, and each contributes half the turn.
  float s = std::sin(angle / 2.0f);
  w = std::cos(angle / 2.0f);
  x = axis.x * s;
  y = axis.y * s;
  z = axis.z * s;
}

quaternion quaternion::operator*(const quaternion& q) const {
  // Scalar part pw*qw - u.v; vector part v*pw + u*qw + u x v.
  const float3 u(x, y, z);
  const float3 v(q.x, q.y, q.z);
  const float dot = u.x * v.x + u.y * v.y + u.z * v.z;
  const float3 vec = v * w + u * q.w + u.Cross(v);
  return quaternion(w * q.w - dot, vec.x, vec.y, vec.z);
}

quaternion& quaternion::operator*=(const quaternion& q) {
  *this = *this * q;
  return *this;
}

quaternion& quaternion::operator+=(const quaternion& q) {
  x += q.x;
  y += q.y;
  z += q.z;
  w += q.w;
  return *this;
}

void quaternion::Normalize() {
  float n = x * x + y * y + z * z + w * w;
  // Written as a negated comparison so that NaN is caught together with zero. The second test
  // catches infinite components and squares that overflow.
  if (!(n > 0.0f) || !std::isfinite(n)) return;
  float length = std::sqrt(n);
  x /= length;
  y /= length;
  z /= length;
  w /= length;
}

quaternion quaternion::GetInverse() const {
  float n = x * x + y * y + z * z + w * w;
  quaternion conjugate(w, -x, -y, -z);
  // For a unit quaternion the conjugate already is the inverse. The near-zero case leaves here
  // too, so the division below never meets a zero length.
  if (std::fabs(n - 1.0f) < kEpsilon || std::fabs(n) < kEpsilon) return conjugate;
  return conjugate * (1.0f / std::sqrt(n));
}

float4 quaternion::Rotate(const float4& v) const {
  // The vector travels as a quaternion with scalar part 0. The input w is ignored and the result's
  // w is set to 0.
  quaternion r = *this * quaternion(0.0f, v.x, v.y, v.z) * GetInverse();
  return float4(r.x, r.y, r.z, 0.0f);
}

void quaternion::RotateVector(float4& v) const { v = Rotate(v); }

matrix4 quaternion::ToMatrix() const {
  // For a quarter turn about z, w and z are about 0.7071, so 2zw is 1 and 1 - 2zz is 0: the first
  // column becomes (0, 1, 0), which is x turned onto y.
  return matrix4(1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w, 0.0f,
                 2 * x * y + 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w, 0.0f,
                 2 * x * z - 2 * y * w, 2 * x * w + 2 * y * z, 1 - 2 * x * x - 2 * y * y, 0.0f,
                 0.0f, 0.0f, 0.0f, 1.0f);
}

void quaternion::ToAxisAngle(float& first, float4& second) const {
  first = w;
  // Products of unit quaternions can round |w| slightly above 1.
  float clamped = w > 1.0f ? 1.0f : (w < -1.0f ? -1.0f : w);
  float s = std::sin(std::acos(clamped));
  second = float4(x * s, y * s, z * s, 0.0f);
}

// ---------------------------------------------------------------- free functions

float GetAngle2D(float x, float y) {
  // Tested first because 0 / 0 would give NaN. With only x at zero the quotient is infinite and
  // atan still returns a quarter turn.
  if (x == 0.0f && y == 0.0f) return 0.0f;
  float angle = std::atan(y / x);
  // atan covers just the right half-plane, so points on the left need half a turn more: (-1, 1)
  // gives -pi/4 + pi = 3pi/4. Below, (1, -1) becomes 7pi/4.
  if (x < 0.0f) return angle + kPi;
  if (angle < 0.0f) return angle + kTwoPi;
  return angle;
}

unsigned int Min(unsigned int a, unsigned int b) { return a < b ? a : b; }

void RotateAroundAxis(float4& a, float4& b, const float3& axis, float angle) {
  // The transpose of a rotation matrix is its inverse, which is what makes the turn go by -angle.
  matrix4 t = Transpose(matrix4::AxisAngle(axis, angle));
  a = t * a;
  b = t * b;
  // Removes rounding drift that would build up over repeated turns; the original lengths are lost.
  a.Normalize();
  b.Normalize();
}

bool IsFinite(const float2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool IsFinite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const float4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
bool IsFinite(const quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
