/*
 * Pins down, with small values that can be checked by hand, the conventions that users of the math
 * types depend on: row-major storage with column vectors, quaternions built w first, the direction
 * of each kind of turn, and zero vectors that survive normalising. The tests share no state; each
 * builds its operands, calls the operations and compares the results. Whole vectors, quaternions
 * and matrices go through the ExpectNear overloads, which come down to float comparisons with one
 * absolute tolerance. A changed sign, order or layout in the math code therefore shows up here as
 * a wrong number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Base/math/Math.h"

namespace {

// Absolute, not relative: it suits the small expected values used here, where float rounding stays
// well below 1e-5.
constexpr float kTol = 1e-5f;

void ExpectNear(const float4& expected, const float4& actual) {
  EXPECT_NEAR(expected.x, actual.x, kTol);
  EXPECT_NEAR(expected.y, actual.y, kTol);
  EXPECT_NEAR(expected.z, actual.z, kTol);
  EXPECT_NEAR(expected.w, actual.w, kTol);
}

// The sign counts here, so q and -q compare as different although they stand for the same
// rotation.
void ExpectNear(const quaternion& expected, const quaternion& actual) {
  ExpectNear(float4(expected.x, expected.y, expected.z, expected.w),
             float4(actual.x, actual.y, actual.z, actual.w));
}

void ExpectNear(const matrix4& expected, const matrix4& actual) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected[r][c], actual[r][c], kTol) << r << "," << c;
}

matrix4 Identity() {
  matrix4 m;
  m.SetIdentity();
  return m;
}

TEST(Float3Equality, ComparesEveryComponentWithinTheTolerance) {
  struct Case {
    float3 a, b;
    bool equal;
  };
  // The first row is off by at most 9e-5 and still equal, while 2e-4 in x or y is not, so the
  // tolerance of == has to lie between the two. Each unequal row moves a different component.
  const Case cases[] = {
      {{1, 2, 3}, {1.00005f, 1.99995f, 3.00009f}, true},
      {{1, 2, 3}, {1, 2, 3.001f}, false},
      {{1, 2, 3}, {1, 2.0002f, 3}, false},
      {{1, 2, 3}, {0.9998f, 2, 3}, false},
      {{0, 0, 0}, {0, 0, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.equal, c.a == c.b) << c.b.x << " " << c.b.y << " " << c.b.z;
}

TEST(Normalize, LeavesZeroVectorsUnchanged) {
  float2 a;
  a.Normalize();
  EXPECT_EQ(0.0f, a.x);
  EXPECT_EQ(0.0f, a.y);

  float3 b;
  b.Normalize();
  EXPECT_EQ(0.0f, b.Length());

  float4 c;
  // Zero is the expected length, so starting from -1 shows that GetNormalized really wrote it.
  float length = -1.0f;
  float4 d = c.GetNormalized(&length);
  EXPECT_EQ(0.0f, length);
  EXPECT_EQ(0.0f, d.LengthSquared());
  c.Normalize(&length);
  EXPECT_EQ(0.0f, c.LengthSquared());
  EXPECT_FALSE(std::isnan(c.x));
}

TEST(Normalize, DividesByTheFourComponentLength) {
  float4 v(3, 0, 0, 4);
  float length = 0.0f;
  // With w counted in, the length is sqrt(3*3 + 4*4) = 5, which gives 3/5 = 0.6 and 4/5 = 0.8. A
  // length taken from x, y and z alone would be 3.
  float4 n = v.GetNormalized(&length);
  EXPECT_FLOAT_EQ(5.0f, length);
  ExpectNear(float4(0.6f, 0, 0, 0.8f), n);
  ExpectNear(float4(3, 0, 0, 4), v);  // GetNormalized leaves the original

  float2 p(3, 4);
  p.Normalize();
  EXPECT_FLOAT_EQ(0.6f, p.x);
  EXPECT_FLOAT_EQ(0.8f, p.y);
}

TEST(Float4, DotIgnoresWButLengthDoesNot) {
  float4 v(1, 0, 0, 1);
  // Dot leaves out w*w and gives 1, whereas LengthSquared gives 1 + 1 = 2. The two can replace
  // each other only when w is 0.
  EXPECT_FLOAT_EQ(1.0f, v.Dot(v));
  EXPECT_FLOAT_EQ(std::sqrt(2.0f), v.Length());
  EXPECT_FLOAT_EQ(2.0f, v.LengthSquared());
  // The w values 7 and 9 take no part in the cross product, and the result has w = 0.
  ExpectNear(float4(0, 0, 1, 0), float4(1, 0, 0, 7).Cross(float4(0, 1, 0, 9)));
  ExpectNear(float4(0, 3, 0, 0), float4(2, 3, 4, 5).ProjectOnto(float4(0, 1, 0, 0)));
  EXPECT_EQ(5.0f, float4(2, 3, 4, 5)[3]);
}

TEST(Matrix4, DefaultIsZeroAndLayoutIsRowMajorColumnVectors) {
  matrix4 zero;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(0.0f, zero[r][c]);

  matrix4 t = matrix4::Translation(float3(1, 2, 3));
  // The offset sits in the last column and is scaled by w: a point with w = 1 moves, a direction
  // with w = 0 does not.
  EXPECT_EQ(1.0f, t[0][3]);
  ExpectNear(float4(1, 2, 3, 1), t * float4(0, 0, 0, 1));
  ExpectNear(float4(0, 0, 0, 0), t * float4(0, 0, 0, 0));

  // Composition A*B applies B first.
  matrix4 s = matrix4::Scale(float3(2, 2, 2));
  // t * s doubles (1, 1, 1) to (2, 2, 2) and then adds (1, 2, 3), giving (3, 4, 5). s * t adds
  // first, (2, 3, 4), and doubles that to (4, 6, 8).
  ExpectNear(float4(3, 4, 5, 1), (t * s) * float4(1, 1, 1, 1));
  ExpectNear(float4(4, 6, 8, 1), (s * t) * float4(1, 1, 1, 1));

  matrix4 columns(float4(1, 2, 3, 4), float4(5, 6, 7, 8), float4(9, 10, 11, 12),
                  float4(13, 14, 15, 16));
  // The constructor takes columns while the index is [row][column], so [0][1] is the first entry
  // of the second column, 5. After transposing, the same place holds the old [1][0], which is 2.
  EXPECT_EQ(5.0f, columns[0][1]);
  ExpectNear(float4(5, 6, 7, 8), matrix4::GetColumn(columns, 1));
  ExpectNear(Transpose(columns), columns.GetTransposed());
  EXPECT_EQ(2.0f, Transpose(columns)[0][1]);
}

TEST(Matrix4, AxisAngleAndRotateAroundAxisTurnOppositeWays) {
  const float3 z(0, 0, 1);
  matrix4 r = matrix4::AxisAngle(z, kPi / 2);
  // A positive angle about z takes x to +y here, but RotateAroundAxis below takes x to -y.
  // Replacing one by the other needs the angle negated.
  ExpectNear(float4(0, 1, 0, 0), r * float4(1, 0, 0, 0));
  EXPECT_FLOAT_EQ(1.0f, r[3][3]);
  EXPECT_EQ(0.0f, r[3][0]);
  EXPECT_EQ(0.0f, r[0][3]);

  float4 a(1, 0, 0, 0), b(0, 2, 0, 0);
  RotateAroundAxis(a, b, z, kPi / 2);
  ExpectNear(float4(0, -1, 0, 0), a);
  ExpectNear(float4(1, 0, 0, 0), b);  // normalised too
}

TEST(Matrix4, Orthographic) {
  matrix4 m;
  // By the results, the arguments act as width, height, near and far: 2/4 = 0.5, 2/2 = 1, and
  // -1/(11 - 1) = -0.1 twice. Depth runs from 0 to 1 along -z: z = -1 gives 0.1 - 0.1 = 0 and z =
  // -11 gives 1.1 - 0.1 = 1.
  m.SetOrthographic(4, 2, 1, 11);
  EXPECT_FLOAT_EQ(0.5f, m[0][0]);
  EXPECT_FLOAT_EQ(1.0f, m[1][1]);
  EXPECT_FLOAT_EQ(-0.1f, m[2][2]);
  EXPECT_FLOAT_EQ(-0.1f, m[2][3]);
  EXPECT_FLOAT_EQ(1.0f, m[3][3]);
}

TEST(Quaternion, ConstructorTakesWFirst) {
  quaternion q(1, 0, 0, 0);
  EXPECT_EQ(1.0f, q.w);
  EXPECT_EQ(0.0f, q.x);
  ExpectNear(Identity(), q.ToMatrix());
  ExpectNear(quaternion(), q);
}

TEST(Quaternion, HamiltonProduct) {
  quaternion i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
  ExpectNear(k, i * j);
  ExpectNear(k * -1.0f, j * i);
  ExpectNear(quaternion(-1, 0, 0, 0), i * i);
  quaternion p = i;
  p *= j;
  ExpectNear(k, p);
}

TEST(Quaternion, RotateFollowsTheRightHandRule) {
  quaternion q(float3(0, 1, 0), kPi / 2);
  ExpectNear(float4(0, 0, -1, 0), q.Rotate(float4(1, 0, 0, 0)));
  float4 v(1, 0, 0, 5);
  q.RotateVector(v);
  ExpectNear(float4(0, 0, -1, 0), v);
}

TEST(Quaternion, MatrixConversionsRoundTrip) {
  EXPECT_EQ(0.0f, Identity().ToQuaternion().x);
  ExpectNear(quaternion(), Identity().ToQuaternion());

  // Angles near pi are the hard ones: at 3.1 w is cos(1.55), about 0.02, and in the last case it
  // is exactly 0, so a conversion that divides by w loses precision or fails.
  const quaternion cases[] = {
      quaternion(float3(0, 0, 1), 0.3f),  quaternion(float3(1, 0, 0), 2.5f),
      quaternion(float3(0, 1, 0), 3.1f),  quaternion(float3(0, 0, 1), 3.0f),
      quaternion(0.5f, 0.5f, -0.5f, 0.5f), quaternion(0.0f, 0.0f, 0.6f, 0.8f),
  };
  for (const quaternion& q : cases) {
    quaternion back = q.ToMatrix().ToQuaternion();
    // For unit quaternions the dot product is 1 or -1 when both describe the same rotation, so the
    // conversion may return either sign.
    float dot = q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w;
    EXPECT_NEAR(1.0f, std::fabs(dot), 1e-5f) << q.w << " " << q.x << " " << q.y << " " << q.z;
  }
}

TEST(Quaternion, InverseDividesTheConjugateByTheLength) {
  // The conjugate (2, 0, 0, 0) over its length 2 is the identity. A zero quaternion comes back as
  // zero, and a unit one gives its plain conjugate.
  ExpectNear(quaternion(), quaternion(2, 0, 0, 0).GetInverse());
  quaternion zero(0, 0, 0, 0);
  ExpectNear(zero, zero.GetInverse());
  ExpectNear(quaternion(0.6f, -0.8f, 0, 0), quaternion(0.6f, 0.8f, 0, 0).GetInverse());
}

TEST(Quaternion, NormalizeLeavesZeroAndNonFiniteValuesAlone) {
  quaternion zero(0, 0, 0, 0);
  zero.Normalize();
  ExpectNear(quaternion(0, 0, 0, 0), zero);

  const float inf = std::numeric_limits<float>::infinity();
  quaternion huge(inf, 0, 0, 0);
  // Dividing infinity by an infinite length would give NaN, so the value has to stay as it was.
  huge.Normalize();
  EXPECT_EQ(inf, huge.w);
  EXPECT_FALSE(std::isnan(huge.x));

  quaternion q(0, 0, 3, 4);
  q.Normalize();
  ExpectNear(quaternion(0, 0, 0.6f, 0.8f), q);
}

TEST(Quaternion, ToAxisAngleGivesWAndTheScaledVectorPart) {
  quaternion q(float3(0, 0, 1), kPi / 2);
  float first = 0;
  float4 second;
  q.ToAxisAngle(first, second);
  // The first output is w itself, not an angle. The vector part, sin(45 degrees) = 0.7071, is
  // multiplied by that sine once more, which gives 0.5.
  EXPECT_FLOAT_EQ(q.w, first);
  ExpectNear(float4(0, 0, 0.5f, 0), second);  // axis * sin^2(angle/2)

  // Rounding can put |w| just above 1; the result must stay a number.
  quaternion over(1.0000001f, 0.0f, 0.0f, 0.0001f);
  over.ToAxisAngle(first, second);
  EXPECT_FALSE(std::isnan(second.z));
  EXPECT_NEAR(0.0f, second.z, 1e-6f);
}

TEST(GetAngle2D, CoversEveryQuadrantAndTheOrigin) {
  struct Case {
    float x, y, angle;
  };
  // The angle is counted from +x over a full turn and is not negative: (1, -1) gives 7*pi/4 rather
  // than -pi/4. The origin has no direction and gives 0.
  const Case cases[] = {
      {-1, 0, kPi},         {1, -1, 7 * kPi / 4}, {0, 1, kPi / 2}, {1, 0, 0},
      {-1, -1, 5 * kPi / 4}, {-1, 1, 3 * kPi / 4}, {1, 1, kPi / 4}, {0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.angle, GetAngle2D(c.x, c.y), 1e-5f) << c.x << "," << c.y;
}

TEST(Defaults, PositionAndSmallTypes) {
  Position p;
  ExpectNear(float4(0, 0, 0, 0), p.translation);
  ExpectNear(quaternion(), p.rotation);
  ExpectNear(float4(1, 1, 1, 0), p.scale);

  int2 size(1366, 768);
  EXPECT_EQ(1366, size.x);
  EXPECT_EQ(768, size.y);
  // 4000000000 is above the largest int, so a comparison done on signed 32-bit values would see it
  // as negative and pick it.
  EXPECT_EQ(3u, Min(3u, 4000000000u));
  EXPECT_EQ(alignof(float), alignof(Position));
}

}  // namespace
