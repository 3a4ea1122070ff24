// The 2D batch's pixel shader: a textured, coloured shape.
// Input: t0 the batch's texture through s1 (linear, clamped); colour and uv
// of Graphics2DVS.
// Output: texel x colour.
Texture2D Image : register(t0);
SamplerState LinearClamp : register(s1);

struct PSIn {
  float4 position : SV_Position;
  float4 colour : COLOR;
  float2 uv : TEXCOORD0;
};

float4 main(PSIn input) : SV_Target {
  return Image.Sample(LinearClamp, input.uv) * input.colour;
}
