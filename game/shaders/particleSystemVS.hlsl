// The particle pass's vertex shader: six vertices per particle, fetched
// from no vertex buffer (the shared index buffer holds 0, 1, ... 1199).
// Input: SV_VertexID only: record = id / 6, corner = id mod 6 (two
// triangles). b4 particles: 200 records of three float4 - (position xyz,
// size x), (0, 0, rotation, size y), colour - then a float4 of zeros.
// b0 camera: view and projection laid out for row vectors, hence
// mul(View, p) and mul(Projection, p).
// Output: a quad facing the camera, size x wide and size y high, turned by
// the rotation about the view direction, in the record's colour, with
// sprite coordinates from -1 to 1.
cbuffer Camera : register(b0) {
  float4x4 View;
  float4x4 ViewAgain;
  float4x4 Projection;
  float4x4 ProjectionAgain;
  float4x4 ProjectionView;
};

cbuffer Particles : register(b4) {
  float4 Records[600];
  float4 RecordsEnd;
};

struct VSOut {
  float4 position : SV_Position;
  float2 sprite : TEXCOORD0;
  float4 colour : COLOR;
};

static const float2 Corners[6] = {float2(-1.0, 1.0), float2(1.0, 1.0), float2(-1.0, -1.0),
                                  float2(-1.0, -1.0), float2(1.0, 1.0), float2(1.0, -1.0)};

VSOut main(uint id : SV_VertexID) {
  VSOut output;
  uint record = id / 6;
  float2 corner = Corners[id % 6];
  float4 placeAndWidth = Records[record * 3];
  float4 turnAndHeight = Records[record * 3 + 1];
  float2 extent = corner * 0.5 * float2(placeAndWidth.w, turnAndHeight.w);
  float s = sin(turnAndHeight.z);
  float c = cos(turnAndHeight.z);
  float4 view = mul(View, float4(placeAndWidth.xyz, 1.0));
  view.xy += float2(extent.x * c - extent.y * s, extent.x * s + extent.y * c);
  output.position = mul(Projection, view);
  output.sprite = corner;
  output.colour = Records[record * 3 + 2];
  return output;
}
