// The menu overlay's vertex shader: the full-screen "Quad" straight to the
// screen, with the page's uv (0, 0 at the top left).
// Input: the mesh layout (POSITION in normalised device coordinates,
// TEXTURE); b1 holds the identity and is not needed.
// Output: SV_Position = (POSITION.xy, 0, 1) and the uv.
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
