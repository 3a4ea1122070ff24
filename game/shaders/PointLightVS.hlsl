// The light pass's vertex shader: one point per light.
// Input: the point-light layout (COLOR the light's colour, POSITION its
// world position, CENTER unused, RANGE (radius, intensity) with the flicker
// and death offsets already added, PAD unused). b0 camera: view and
// projection laid out for row vectors, hence mul(View, p); the projection's
// [0][0] and [1][1] scale x and y, and the near plane is at 1.
// Output to PointLightGS: the light's world position, colour and range, and
// the square of the screen (normalised device coordinates: min x, min y,
// max x, max y) that the light's sphere can touch. The square is that of
// the sphere's view-space box, so it always holds the whole sphere; when
// the camera is inside the sphere or near it, the square is the whole view.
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

static const float NearPlane = 1.0;
static const float4 WholeView = float4(-1.0, -1.0, 1.0, 1.0);

VSOut main(VSIn input) {
  VSOut output;
  output.world = input.position.xyz;
  output.colour = input.colour;
  output.range = input.range;

  float3 view = mul(View, float4(input.position.xyz, 1.0)).xyz;
  float radius = max(input.range.x, 0.0);
  float nearest = -view.z - radius;  // the distance in front of the camera
  if (nearest <= NearPlane * 2.0) {
    output.square = WholeView;
    return output;
  }
  // The view-space box's corners project to the extremes of x / depth and
  // y / depth, which all lie in front of the camera here.
  float2 scale = float2(Projection[0][0], Projection[1][1]);
  float2 low = view.xy - radius;
  float2 high = view.xy + radius;
  float2 depths = float2(nearest, -view.z + radius);
  float2 a = low * scale / depths.x, b = low * scale / depths.y;
  float2 c = high * scale / depths.x, d = high * scale / depths.y;
  output.square = float4(min(min(a, b), min(c, d)), max(max(a, b), max(c, d)));
  return output;
}
