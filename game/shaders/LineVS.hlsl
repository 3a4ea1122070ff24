// The debug lines' vertex shader.
// Input: the line layout (POSITION float4 with w 1, COLOR). b0 camera:
// view and projection laid out for row vectors, hence mul(View, p) and
// mul(Projection, p); the fifth matrix is unused.
// Output: the clip position and the colour.
cbuffer Camera : register(b0) {
  float4x4 View;
  float4x4 ViewAgain;
  float4x4 Projection;
  float4x4 ProjectionAgain;
  float4x4 ProjectionView;
};

struct VSIn {
  float4 position : POSITION;
  float4 colour : COLOR;
};

struct VSOut {
  float4 position : SV_Position;
  float4 colour : COLOR;
};

VSOut main(VSIn input) {
  VSOut output;
  output.position = mul(Projection, mul(View, float4(input.position.xyz, 1.0)));
  output.colour = input.colour;
  return output;
}
