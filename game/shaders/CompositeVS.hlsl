// The composite's vertex shader: the full-screen "Quad" straight to the
// screen.
// Input: the mesh layout (POSITION in normalised device coordinates,
// TEXTURE); b1 holds the identity and is not needed.
// Output: SV_Position = (POSITION.xy, 0, 1). The composite is drawn
// without the depth test: it covers every pixel, whatever the scene's
// depth.
struct VSIn {
  float3 position : POSITION;
  float2 uv : TEXTURE;
};

struct VSOut {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
};

VSOut main(VSIn input) {
  VSOut output;
  output.position = float4(input.position.xy, 0.0, 1.0);
  output.uv = input.uv;
  return output;
}
