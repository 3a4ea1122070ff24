// The light pass's vertex shader: one point per light.
// Input: the point-light layout (COLOR the light's colour, POSITION its
// world position, CENTER unused, RANGE (radius, intensity) with the flicker
// and death offsets already added, PAD unused). b0 camera: view and
// projection laid out for row vectors, hence mul(View, p); the projection's
// [0][0] and [1][1] scale x and y.
// Output to PointLightGS: the light's world position, colour and range, and
// the square of the screen (normalised device coordinates: min x, min y,
// max x, max y) that the light's sphere can touch: the box around the
// sphere's outline, for a sphere a little larger than the light's reach so
// that rounding never takes a pixel away from it. A side the sphere reaches
// past the eye stays open (the square goes to the view's edge); a sphere
// wholly behind the camera or beyond a side of the view gets a square off
// the view, which PointLightGS drops.
cbuffer Camera : register(b0) {
  float4x4 View;
  float4x4 ViewAgain;
  float4x4 Projection;
  float4x4 ProjectionAgain;
  float4x4 ProjectionView;
};

struct VSIn {
  float4 colour : COLOR;
  float4 position : POSITION;
  float4 centre : CENTER;
  float2 range : RANGE;
  float2 pad : PAD;
};

struct VSOut {
  float3 world : LIGHTPOS;
  float4 colour : LIGHTCOLOR;
  float2 range : LIGHTRANGE;
  float4 square : LIGHTSQUARE;
};

static const float4 OffTheView = float4(2.0, 2.0, 3.0, 3.0);
static const float Far = 1.0e9;  // a slope past every side of the view

// In the plane of one screen axis and the view's axis, the sphere covers the
// disk of radius r around (c, d): c the centre's offset along the axis, d
// its depth, with some of it in front of the eye (d + r > 0). Returns the
// lowest and highest slope (offset / depth) of the rays from the eye that
// meet the disk: the two lines that touch it are the direction to its
// centre turned either way by the angle whose sine is r / its distance; one
// that points backward leaves that side open.
float2 SlopeRange(float c, float d, float r) {
  float lengthSquared = c * c + d * d;
  if (lengthSquared <= r * r) return float2(-Far, Far);  // the eye is inside
  float t = sqrt(lengthSquared - r * r);
  float lowDepth = t * d + r * c;
  float highDepth = t * d - r * c;
  float low = lowDepth > 0.0 ? (t * c - r * d) / lowDepth : -Far;
  float high = highDepth > 0.0 ? (t * c + r * d) / highDepth : Far;
  return float2(low, high);
}

VSOut main(VSIn input) {
  VSOut output;
  output.world = input.position.xyz;
  output.colour = input.colour;
  output.range = input.range;

  float3 view = mul(View, float4(input.position.xyz, 1.0)).xyz;
  float radius = max(input.range.x, 0.0) * 1.01 + 0.05;
  float depth = -view.z;  // the distance in front of the camera
  if (depth + radius <= 0.0) {
    output.square = OffTheView;
    return output;
  }
  float2 x = SlopeRange(view.x, depth, radius) * Projection[0][0];
  float2 y = SlopeRange(view.y, depth, radius) * Projection[1][1];
  output.square = float4(min(x.x, x.y), min(y.x, y.y), max(x.x, x.y), max(y.x, y.y));
  return output;
}
