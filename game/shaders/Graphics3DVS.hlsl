// The geometry pass's vertex shader: every renderable, and the sky.
// Input: the mesh layout (POSITION, NORMAL, TANGENT, BITANGENT, TEXTURE,
// COLOR; the bitangent is not read, it is rebuilt from the normal and the
// tangent in the pixel shader).
// Constant buffers, matrices as the engine stores them (row by row, so the
// default column-major packing reads each stored row as a column):
//   b0 camera: view, view, projection, projection, projection x view. The
//      view and projection are laid out for row vectors, hence
//      mul(View, p) and mul(Projection, p); the fifth matrix is unused.
//   b1 object: the world matrix, laid out for column vectors, hence
//      mul(float4(p, 1), World).
//   b2 material: eye position, sky flag, emissive colour, levitation.
// Output: the clip position; the world position (the levitation added to y
// for renderables only: the sky is drawn while the last renderable's
// levitation is still in the buffer); the world normal through the inverse
// transpose of the world matrix (walls are scaled unevenly, 1 x 4 x 40), the
// world tangent through the world matrix; uv and vertex colour.
cbuffer Camera : register(b0) {
  float4x4 View;
  float4x4 ViewAgain;
  float4x4 Projection;
  float4x4 ProjectionAgain;
  float4x4 ProjectionView;
};

cbuffer Object : register(b1) {
  float4x4 World;
};

cbuffer Material : register(b2) {
  float3 EyePosition;
  float SkyFlag;
  float4 EmissiveColour;
  float Levitation;
};

struct VSIn {
  float3 position : POSITION;
  float3 normal : NORMAL;
  float3 tangent : TANGENT;
  float2 uv : TEXTURE;
  float4 colour : COLOR;
};

struct VSOut {
  float4 position : SV_Position;
  float3 world : WORLDPOS;
  float3 normal : NORMAL;
  float3 tangent : TANGENT;
  float2 uv : TEXCOORD0;
  float4 colour : COLOR;
};

VSOut main(VSIn input) {
  VSOut output;
  float4 world = mul(float4(input.position, 1.0), World);
  if (SkyFlag == 0.0) world.y += Levitation;
  output.position = mul(Projection, mul(View, world));
  output.world = world.xyz;

  // The columns of the world matrix's 3 x 3 part; the inverse transpose
  // has the columns (b x c, c x a, a x b) / det.
  float3 a = World[0].xyz;
  float3 b = World[1].xyz;
  float3 c = World[2].xyz;
  float3 bc = cross(b, c);
  float det = dot(a, bc);
  float3 normal = bc * input.normal.x + cross(c, a) * input.normal.y + cross(a, b) * input.normal.z;
  normal *= det < 0.0 ? -1.0 : 1.0;
  output.normal = normal;
  output.tangent = mul(float4(input.tangent, 0.0), World).xyz;
  output.uv = input.uv;
  output.colour = input.colour;
  return output;
}
