// The loading picture's vertex shader.
// Input: the mesh layout of the full-screen "Quad" (POSITION in normalised
// device coordinates, TEXTURE); nothing else is read. The object buffer b1
// holds the identity and the camera buffer is still empty, so neither is
// used: the quad goes straight to the screen.
// Output: SV_Position = (POSITION.xy, 0, 1) and the picture's uv.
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
