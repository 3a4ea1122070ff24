// The 2D batch's vertex shader (for a layer of flat shapes over the frame;
// the game draws none today).
// Input: the 2D layout (POSITION in pixels from the screen's centre, COLOR,
// UV). b3 screen: the orthographic screen matrix, laid out for column
// vectors, hence mul(float4(p, 1), Screen); then a float2 that stays zero.
// Output: the clip position, colour and uv.
cbuffer Screen : register(b3) {
  float4x4 Screen;
  float2 ScreenPad;
};

struct VSIn {
  float3 position : POSITION;
  float4 colour : COLOR;
  float2 uv : UV;
};

struct VSOut {
  float4 position : SV_Position;
  float4 colour : COLOR;
  float2 uv : TEXCOORD0;
};

VSOut main(VSIn input) {
  VSOut output;
  output.position = mul(float4(input.position, 1.0), Screen);
  output.colour = input.colour;
  output.uv = input.uv;
  return output;
}
