// The menu overlay's pixel shader.
// Input: t0 the shown menu page, the size of the window, read texel for
// texel through s0 (point, clamped); the uv of UserInterfaceVS.
// Output: the page's colour with its own alpha (straight alpha: the pass
// blends it over the game's picture with source alpha).
Texture2D Page : register(t0);
SamplerState PointClamp : register(s0);

struct PSIn {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
};

float4 main(PSIn input) : SV_Target {
  return Page.Sample(PointClamp, input.uv);
}
