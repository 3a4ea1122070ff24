#pragma once
// Value types of the engine: vectors, rotations, matrices and poses. Plain
// values without heap memory or virtual operations; every type asks no more
// alignment than a float, so they sit at any 4-byte offset inside records.

// The common tolerance of comparisons.
constexpr float kEpsilon = 0.0001f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

struct float3;

struct float2 {
  float x, y;

  float2() : x(0.0f), y(0.0f) {}
  float2(float x_, float y_) : x(x_), y(y_) {}

  float2 operator-(const float2& b) const { return float2(x - b.x, y - b.y); }
  float2& operator-=(const float2& b);
  // Divides by the length; a vector of length 0 is left unchanged.
  void Normalize();
};

struct float3 {
  float x, y, z;

  float3() : x(0.0f), y(0.0f), z(0.0f) {}
  float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  float3(const float3&) = default;
  float3& operator=(const float3&) = default;

  // Equal when every component differs by less than the tolerance.
  bool operator==(const float3& b) const;
  float3 operator*(float s) const { return float3(x * s, y * s, z * s); }
  float3 operator/(float s) const { return float3(x / s, y / s, z / s); }
  float3 operator+(const float3& b) const { return float3(x + b.x, y + b.y, z + b.z); }
  float3 operator-(const float3& b) const { return float3(x - b.x, y - b.y, z - b.z); }
  float3 operator-() const { return float3(-x, -y, -z); }
  float3& operator+=(const float3& b);
  float3& operator/=(float s);

  float3 Cross(const float3& b) const;
  float Length() const;
  // In place; a zero-length vector is left unchanged.
  void Normalize();
};

struct float4 {
  float x, y, z, w;

  float4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
  float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  float4(const float3& xyz, float w_) : x(xyz.x), y(xyz.y), z(xyz.z), w(w_) {}
  float4(const float4&) = default;
  float4& operator=(const float4&) = default;

  // Component i: 0 x, 1 y, 2 z, 3 w (callers pass 0 to 3 only).
  float& operator[](int i);
  float operator[](int i) const;

  float4 operator*(float s) const { return float4(x * s, y * s, z * s, w * s); }
  float4 operator/(float s) const { return float4(x / s, y / s, z / s, w / s); }
  float4& operator*=(float s);
  float4 operator+(const float4& b) const { return float4(x + b.x, y + b.y, z + b.z, w + b.w); }
  float4 operator-(const float4& b) const { return float4(x - b.x, y - b.y, z - b.z, w - b.w); }
  float4 operator-() const { return float4(-x, -y, -z, -w); }
  float4& operator+=(const float4& b);
  float4& operator-=(const float4& b);

  // Cross and Dot use x, y and z only (Cross gives w = 0).
  float4 Cross(const float4& b) const;
  float Dot(const float4& b) const;
  // Length, squared length and normalisation use all four components.
  float Length() const;
  float LengthSquared() const;
  // A copy divided by its length; the length is stored through the pointer
  // when given. A zero vector is copied unchanged.
  float4 GetNormalized(float* length = nullptr) const;
  void Normalize(float* length = nullptr);
  // b scaled by Dot(this, b); b is expected to be of unit length.
  float4 ProjectOnto(const float4& b) const;
};

struct quaternion;

// 4x4 matrix stored row by row (element [r][c] is the float at r*4 + c),
// applied to column vectors, translation in the last column.
struct matrix4 {
  float m[4][4];

  // All sixteen elements 0 (not the identity).
  matrix4();
  // From four columns: element [i][j] is component i of column j.
  matrix4(const float4& c0, const float4& c1, const float4& c2, const float4& c3);
  // From sixteen floats in row order.
  matrix4(float m00, float m01, float m02, float m03,
          float m10, float m11, float m12, float m13,
          float m20, float m21, float m22, float m23,
          float m30, float m31, float m32, float m33);
  matrix4(const matrix4&) = default;
  matrix4& operator=(const matrix4&) = default;

  float* operator[](int r) { return m[r]; }
  const float* operator[](int r) const { return m[r]; }

  matrix4 operator*(const matrix4& b) const;
  matrix4 operator*(float s) const;
  float4 operator*(const float4& v) const;
  // M*v with all four components of v, returned as its first three.
  float3 MultiplyToFloat3(const float4& v) const;
  matrix4 operator+(const matrix4& b) const;
  matrix4& operator+=(const matrix4& b);

  void SetIdentity();
  static matrix4 Scale(const float3& s);
  static matrix4 Translation(const float3& t);
  // Rotation about a unit axis by an angle in radians (right-hand rule).
  static matrix4 AxisAngle(const float3& axis, float angle);
  static float4 GetColumn(const matrix4& m, int i);

  void SetOrthographic(float width, float height, float nearZ, float farZ);
  // The rotation part as a unit quaternion.
  quaternion ToQuaternion() const;
  matrix4 GetTransposed() const;
};

matrix4 Transpose(const matrix4& m);

// Rotation {x, y, z, w}: vector part first, scalar w last in memory.
struct quaternion {
  float x, y, z, w;

  // The identity.
  quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
  // Note the argument order: the scalar part comes first.
  quaternion(float w_, float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(w_) {}
  // w = cos(angle/2), xyz = axis * sin(angle/2).
  quaternion(const float3& axis, float angle);

  // Hamilton product; *= stores it in the left operand.
  quaternion operator*(const quaternion& q) const;
  quaternion& operator*=(const quaternion& q);
  quaternion operator*(float s) const { return quaternion(w * s, x * s, y * s, z * s); }
  quaternion& operator+=(const quaternion& q);

  // In place. A zero or non-finite quaternion is left unchanged so that a bad
  // value read from a file cannot spread NaN.
  void Normalize();
  // The conjugate, divided by the length unless the norm is 1 or 0.
  quaternion GetInverse() const;
  // q * (v.xyz, 0) * inverse(q), as (x, y, z, 0).
  float4 Rotate(const float4& v) const;
  void RotateVector(float4& v) const;
  // Rotation matrix of a unit quaternion.
  matrix4 ToMatrix() const;
  // first = w; second = (x, y, z, 0) * sin(acos(w)).
  void ToAxisAngle(float& first, float4& second) const;
};

inline quaternion operator*(float s, const quaternion& q) { return q * s; }

// The pose of a transform.
struct Position {
  float4 translation;
  quaternion rotation;
  float4 scale;

  // Translation 0, identity rotation, scale (1, 1, 1, 0).
  Position() : translation(), rotation(), scale(1.0f, 1.0f, 1.0f, 0.0f) {}
};

// Width and height of a texture or surface.
struct int2 {
  int x, y;

  int2() : x(0), y(0) {}
  int2(int width, int height) : x(width), y(height) {}
};

// Angle of the point (x, y) in [0, 2*pi); (0, 0) gives 0.
float GetAngle2D(float x, float y);
unsigned int Min(unsigned int a, unsigned int b);
// Turns a and b by -angle about the axis, then normalises each.
void RotateAroundAxis(float4& a, float4& b, const float3& axis, float angle);

// True when no component is infinite or not a number.
bool IsFinite(const float2& v);
bool IsFinite(const float3& v);
bool IsFinite(const float4& v);
bool IsFinite(const quaternion& q);
