// The composite's vertex shader: the full-screen "Quad" straight to the
// screen.
// Input: the mesh layout (POSITION in normalised device coordinates,
// TEXTURE); b1 holds the identity and is not needed.
// Output: SV_Position = (POSITION.xy, 0, 1). The depth must be 0: the
// composite is drawn with the depth test (less) on against the scene's
// depth buffer, which the cleared value 1 and every surface pass.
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
