// The loading picture's pixel shader.
// Input: t0 the loading picture, read through s1 (linear, clamped); the uv
// of LoadingVS (0, 0 at the top left of the window).
// Output: the picture's colour, opaque.
Texture2D Picture : register(t0);
SamplerState LinearClamp : register(s1);

struct PSIn {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
};

float4 main(PSIn input) : SV_Target {
  return float4(Picture.Sample(LinearClamp, input.uv).rgb, 1.0);
}
